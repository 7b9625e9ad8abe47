/*
 * Describes the sample types and the ISample interface to the library's registries, so that tests
 * can use them like a real contract. registerSample does all of it on the first call and
 * afterwards returns the same InterfaceInfo; sampleOperation goes through it, so a test need not
 * register anything beforehand.
 */
#include "sample_contract.h"

#include <mutex>

#include "tavrik/TavrikWebservice.h"

namespace sample {

using namespace tavrik;

const InterfaceInfo& registerSample() {
    // Static, so the lambda can set it without a capture and later calls still find it.
    static const InterfaceInfo* registered = nullptr;
    static std::once_flag once;
    // Threads arriving together wait here until the first has finished. Should the lambda throw,
    // the next call runs it again from the start.
    std::call_once(once, [] {
        // The contract's own arrays (of strings and of longs) are shared.
        RegisterTavrikWebservice();
        TypeRegistry& types = TypeRegistry::instance();
        // The names stand in the order of Color's enumerators, Red = 0 to Blue = 2; keep both in
        // step.
        types.addEnumeration<Color>("Color", ns, {"Red", "Green", "Blue"});
        types.addArray<ArrayOfColor>("ArrayOfColor", ns);
        types.addRecord<Inner>("Inner", ns, {member("Label", &Inner::Label, &Inner::SetLabel)});
        types.addArray<ArrayOfInner>("ArrayOfInner", ns);
        types.addRecord<Foreign>("Foreign", otherNs, {member("Code", &Foreign::Code, &Foreign::SetCode)});
        types.addRecord<Sample>(
            "Sample", ns,
            {
                member("Count", &Sample::Count, &Sample::SetCount),
                member("Flag", &Sample::Flag, &Sample::SetFlag),
                optionalMember("Name", &Sample::Name, &Sample::SetName, &Sample::Name_Specified),
                member("Big", &Sample::Big, &Sample::SetBig),
                member("Shade", &Sample::Shade, &Sample::SetShade),
                member("Child", &Sample::Child, &Sample::SetChild),
                member("When", &Sample::When, &Sample::SetWhen),
                optionalMember("Ids", &Sample::Ids, &Sample::SetIds, &Sample::Ids_Specified, R"([ArrayItemName="id"])"),
                member("Away", &Sample::Away, &Sample::SetAway),
            });

        InterfaceInfo info;
        info.name = "ISample";
        info.ns = ns;
        // Gives "urn:sample/%operationName%"; the placeholder is stored as it stands.
        info.soapAction = std::string(ns) + "/%operationName%";
        const auto p = [](const char* name) { return parameter<Sample>(name); };
        info.operations = {
            operation<Sample>("Echo", {p("item")}, R"([ReturnName="EchoResult"])"),
            operation<std::int32_t>("Count", {p("item")}, R"([ReturnName="CountResult"])"),
            operation<bool>("Flag", {}, R"([ReturnName="FlagResult"])"),
            operation<std::string>("Name", {}, R"([ReturnName="NameResult"])"),
            operation<std::int64_t>("Big", {}, R"([ReturnName="BigResult"])"),
            operation<ArrayOfInner>("Inners", {}, R"([ReturnName="InnersResult"])"),
            operation<ArrayOfColor>("Colors", {}, R"([ReturnName="ColorsResult"])"),
            operation<DateTimeValue>("When", {parameter<DateTimeValue>("at")}, R"([ReturnName="WhenResult"])"),
            operation<std::int32_t>("Unnamed", {}, ""),
            operation<std::int32_t>("Plain", {}, "PlainAnswer"),
            operation<std::vector<std::int64_t>>(
                "Ids", {parameter<std::vector<std::int64_t>>("ids", Flag::Unbounded), parameter<std::string>("note")},
                R"([ReturnName="IdsResult"])"),
        };
        // Keeps the address of the registry's own entry, since info itself ends with the lambda.
        registered = &InterfaceRegistry::instance().add(std::move(info));
    });
    return *registered;
}

// `name` must be one of the operations listed above, as the lookup's result is dereferenced
// directly.
const OperationInfo& sampleOperation(const std::string& name) { return *registerSample().operation(name); }

}  // namespace sample
