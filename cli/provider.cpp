#include "provider.h"

#include <optional>

#include "cli_errors.h"
#include "tavrik/errors.h"
#include "tavrik/settings.h"
#include "url_user_info.h"

namespace {

struct Location {
    std::optional<std::string> wsdl, address;
};

// The first level that names either, checked to name only one.
std::optional<ProviderChoice> pick(const Location& level, const std::string& what) {
    if (level.wsdl && level.address)
        throw UsageError(what + " names both a description and an address; give one of them");
    if (level.wsdl) return ProviderChoice{*level.wsdl, {}, {}};
    if (level.address) return ProviderChoice{{}, *level.address, {}};
    return std::nullopt;
}

}  // namespace

ProviderChoice chooseProvider(const ParsedOptions& options, const Io& io, const Profile* profile) {
    std::optional<ProviderChoice> choice = pick({options.value("wsdl"), options.value("address")}, "the command line");
    if (!choice) choice = pick({io.env("TAVRIK_WSDL"), io.env("TAVRIK_ADDRESS")}, "the environment");
    if (!choice && profile)
        choice = pick({profile->value("wsdl"), profile->value("address")}, "profile [" + profile->name + "]");
    if (!choice) choice = ProviderChoice{tavrik::settings::descriptionLocation, {}, {}};
    for (const std::string& url : {choice->descriptionLocation, choice->address})
        if (holdsUserInfo(url)) throw UsageError(userInfoRefusal(url));

    std::optional<std::string> ns = options.value("namespace");
    if (!ns) ns = io.env("TAVRIK_NAMESPACE");
    if (!ns && profile) ns = profile->value("namespace");
    choice->serviceNamespace = ns ? *ns : tavrik::settings::serviceNamespace;
    return *choice;
}

void configureProvider(tavrik::Invoker& invoker, const ProviderChoice& choice) {
    if (!choice.descriptionLocation.empty()) {
        // The names follow the location, which clears them.
        invoker.setDescriptionLocation(choice.descriptionLocation);
        invoker.setServiceName(tavrik::settings::serviceName);
        invoker.setPortName(tavrik::settings::portName);
        return;
    }
    try {
        invoker.setAddress(choice.address);
    } catch (const tavrik::Error& error) {
        throw UsageError(error.what());
    }
}
