// Checks the registered contract against itself: every type once, every
// literal once, every member reachable, every operation complete. No count is
// written down here: what is registered must be whole, whatever its size.
#include <gtest/gtest.h>

#include <set>

#include "metadata/interface_registry.h"
#include "metadata/type_registry.h"
#include "tavrik/TavrikWebservice.h"
#include "tavrik/settings.h"

namespace tavrik {
namespace {

// Registers the contract before each test, so registration runs repeatedly when several tests
// share a process, and the uniqueness checks then cover repeated registration as well.
class Contract : public ::testing::Test {
protected:
    void SetUp() override { RegisterTavrikWebservice(); }
    // The result of find is dereferenced directly, which relies on SetUp having registered the
    // interface under exactly this name.
    const InterfaceInfo& iface() const { return *InterfaceRegistry::instance().find("ITavrikWebservice"); }
};

TEST_F(Contract, EveryTypeIsRegisteredOnceAndHasWhatItsKindNeeds) {
    // Keyed by namespace and name together: the same name may occur in two namespaces, but not
    // twice in one.
    std::set<std::pair<std::string, std::string>> names;
    for (const TypeInfo* type : TypeRegistry::instance().all()) {
        EXPECT_TRUE(names.emplace(type->ns, type->name).second) << "twice: " << type->name;
        EXPECT_FALSE(type->name.empty());
        EXPECT_FALSE(type->ns.empty()) << type->name;
        switch (type->kind) {
            case Kind::Enumeration: {
                EXPECT_FALSE(type->literals.empty()) << type->name;
                EXPECT_LE(type->literals.size(), 256u) << type->name;
                // The set drops repeats, so a list such as A, B, A gives 2 against 3 and fails.
                std::set<std::string> literals(type->literals.begin(), type->literals.end());
                EXPECT_EQ(literals.size(), type->literals.size()) << "a literal twice in " << type->name;
                EXPECT_EQ(literals.count(""), 0u) << "an empty literal in " << type->name;
                break;
            }
            case Kind::Record: {
                EXPECT_TRUE(type->create) << type->name;
                // Uniqueness is checked on the element name used in the document, so two members
                // with different C++ names still clash if they map to one element.
                std::set<std::string> elements;
                for (const MemberInfo& m : type->members) {
                    EXPECT_FALSE(m.name.empty()) << type->name;
                    EXPECT_TRUE(elements.insert(m.externalName).second) << type->name << "." << m.name;
                    EXPECT_TRUE(m.type && m.get && m.set) << type->name << "." << m.name;
                    // The request writer names each entry inside an array's wrapper after
                    // itemName, so an array member has to carry one.
                    if (m.type && m.type->kind == Kind::Array) {
                        EXPECT_FALSE(m.itemName.empty()) << m.name;
                    }
                }
                // A new record's members read through their getters, and its
                // optional members start with their Specified flag down.
                if (!type->create) break;
                const std::unique_ptr<Remotable> record = type->create();
                // A failed ASSERT leaves the whole test, so later types go unchecked; the lines
                // below need a record to work on.
                ASSERT_NE(record, nullptr) << type->name;
                // The request writer finds a record's metadata through typeid, so create must
                // build the very class the type is registered for.
                EXPECT_EQ(std::type_index(typeid(*record)), type->cppType) << type->name;
                for (const MemberInfo& m : type->members) {
                    // The value is dropped; the call only shows that the getter works on a record
                    // nobody has filled in.
                    if (m.get) m.get(*record);
                    // With the flag down, the request writer leaves the member out until it has
                    // been set.
                    if (m.optional()) {
                        EXPECT_FALSE(m.specified(*record)) << type->name << "." << m.name;
                    }
                }
                break;
            }
            case Kind::Array:
                // Asserted rather than expected, because the name check below dereferences entry.
                ASSERT_NE(type->entry, nullptr) << type->name;
                EXPECT_TRUE(type->array.size && type->array.at && type->array.append && type->array.make &&
                            type->array.swap)
                    << type->name;
                // The name follows from the entry: Int64 gives ArrayOfLong, String gives
                // ArrayOfString, and any other entry type X gives ArrayOfX.
                EXPECT_EQ(type->name, "ArrayOf" + std::string(type->entry->kind == Kind::Int64    ? "Long"
                                                              : type->entry->kind == Kind::String ? "String"
                                                                                                  : type->entry->name));
                break;
            default:
                break;
        }
    }
}

TEST_F(Contract, EveryOperationIsCompleteAndCarriesItsOwnActionAndResultName) {
    // Without this, an interface with no operations would pass, as the loop would check nothing.
    ASSERT_FALSE(iface().operations.empty());
    std::set<std::string> names;
    for (const OperationInfo& op : iface().operations) {
        EXPECT_TRUE(names.insert(op.name).second) << "twice: " << op.name;
        EXPECT_NE(op.result, nullptr) << op.name;
        // An operation called GetCredit must name its result GetCreditResult.
        EXPECT_EQ(op.resultName, op.name + "Result");
        // Guards the front() calls below, which are undefined on an empty list.
        ASSERT_FALSE(op.parameters.empty()) << op.name;
        EXPECT_EQ(op.parameters.front().name, "security");
        // Compares addresses: the parameter must point at the registry's own TypeInfo, not at an
        // equal copy.
        EXPECT_EQ(op.parameters.front().type, &TypeRegistry::instance().of<AuthenticationModel>());
        // Made afresh for each operation, so different operations may share parameter names such
        // as security.
        std::set<std::string> parameters;
        for (const ParameterInfo& p : op.parameters) {
            EXPECT_TRUE(parameters.insert(p.name).second) << op.name << "(" << p.name << ")";
            ASSERT_NE(p.type, nullptr) << op.name << "(" << p.name << ")";
            // Array parameters need an item name for the same reason as array members: they reach
            // the same writer.
            if (p.type->kind == Kind::Array) {
                EXPECT_FALSE(p.itemName.empty()) << op.name << "(" << p.name << ")";
            }
        }
        // For GetCredit the action ends in "ITavrikWebservice/GetCredit". No separator is added
        // after the service namespace, so that constant has to bring its own.
        EXPECT_EQ(iface().soapActionOf(op.name),
                  std::string(settings::serviceNamespace) + "ITavrikWebservice/" + op.name);
    }
}

// Pins individual names where the checks above only ask that a name be present, so a wrong but
// non-empty item name is caught here.
TEST_F(Contract, ItemAndElementNamesOfTheArrayPlaces) {
    const TypeRegistry& types = TypeRegistry::instance();
    // Searches by the C++ member name, not the element name, and returns a reference into the
    // registered type. An unknown name throws and so fails the test.
    auto memberOf = [&](const TypeInfo& type, const std::string& name) -> const MemberInfo& {
        for (const MemberInfo& m : type.members)
            if (m.name == name) return m;
        throw std::runtime_error("no member " + name);
    };
    const TypeInfo& ptp = types.of<PtpSmsModel>();
    // The trailing underscore belongs to the C++ name only; the element in the document goes
    // without it.
    EXPECT_EQ(memberOf(ptp, "Message_").externalName, "Message");
    EXPECT_EQ(memberOf(ptp, "Message_").itemName, "string");
    EXPECT_EQ(memberOf(ptp, "YourMessageId").itemName, "long");
    // The same member name is an array of strings in PtpSmsModel but a single string here, so the
    // two must not be registered alike.
    EXPECT_EQ(memberOf(types.of<GroupSmsModel>(), "Message_").type->kind, Kind::String);
    EXPECT_EQ(memberOf(types.of<GetReceiveSmsModel>(), "Message_").externalName, "Message");
    EXPECT_EQ(memberOf(types.of<ReturnSmsResult>(), "TavIds").itemName, "long");
    // Index 1 is the first parameter after security, which the operation test requires at the
    // front.
    EXPECT_EQ(iface().operation("GetSmsDelivery")->parameters[1].itemName, "long");
}

// The C++ enumerations and the registered literal lists are written apart:
// each enumerator's position must give its own name, up to the last one.
TEST_F(Contract, LiteralNamesFollowTheWireSpelling) {
    EXPECT_EQ(LiteralName(SmsReturn::Successful), "Successful");
    EXPECT_EQ(LiteralName(SmsReturn::SiteUpdating), "SiteUpdating");
    // Spellings such as "Deliverd" and "Oprator" are the registered literals themselves;
    // correcting one on either side alone would break the match.
    EXPECT_EQ(LiteralName(SmsStatus::NotDeliverdDelay), "NotDeliverdDelay");
    EXPECT_EQ(LiteralName(SmsStatus::WaitingForRecheckInOprator), "WaitingForRecheckInOprator");
    EXPECT_EQ(LiteralName(SmsStatus::NotDeliveredBlockPanel), "NotDeliveredBlockPanel");
    EXPECT_EQ(LiteralName(OperatorSmsSendType::Flash), "Flash");
    // The last enumerator is the last literal: neither list is longer.
    const TypeRegistry& types = TypeRegistry::instance();
    // A literal appended only to the registered list would move back() past this enumerator's name
    // and fail here.
    EXPECT_EQ(LiteralName(SmsReturn::SiteUpdating), types.of<SmsReturn>().literals.back());
    EXPECT_EQ(LiteralName(SmsStatus::NotDeliveredBlockPanel), types.of<SmsStatus>().literals.back());
    EXPECT_EQ(LiteralName(OperatorSmsSendType::Flash), types.of<OperatorSmsSendType>().literals.back());
}

}  // namespace
}  // namespace tavrik
