/*
 * Answers whether a member was marked nil by turning its element name into its position in the
 * registered member list, the index by which the record is asked.
 */
#include "tavrik/nil_mark.h"

#include <typeinfo>

#include "metadata/type_registry.h"
#include "tavrik/errors.h"

namespace tavrik {

bool markedNil(const Remotable& record, std::string_view member) {
    const TypeInfo& type = TypeRegistry::instance().get(typeid(record));
    for (std::size_t position = 0; position < type.members.size(); ++position)
        if (type.members[position].externalName == member) return record.memberMarkedNil(position);
    throw Error("Record type " + type.name + " has no member " + std::string(member));
}

}  // namespace tavrik
