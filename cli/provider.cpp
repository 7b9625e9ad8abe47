#include "provider.h"

#include <optional>

#include "cli_errors.h"
#include "file_url.h"
#include "input/open_file.h"
#include "service_namespace.h"
#include "tavrik/errors.h"
#include "tavrik/settings.h"
#include "text_lines.h"
#include "url_user_info.h"

namespace {

struct Location {
    std::optional<std::string> wsdl, address;
};

// The first level that names either, checked to name only one.
std::optional<ProviderChoice> pick(const Location& level, const std::string& what) {
    if (level.wsdl && level.address)
        throw UsageError(what + " names both a description and an address; give one of them");
    if (level.wsdl) return ProviderChoice{*level.wsdl, {}, {}, {}};
    if (level.address) return ProviderChoice{{}, *level.address, {}, {}};
    return std::nullopt;
}

// A local description: a file: URL is its path, and the file is checked to
// be a regular one before the library reads it, so that a FIFO or a device
// is refused instead of waited on. A missing file is left to the library,
// which names it.
std::string localDescription(const std::string& location) {
    std::string path = localPathOf(location);
    openChecked(path, FileKinds::regular, true);
    return path;
}

}  // namespace

ProviderChoice chooseProvider(const ParsedOptions& options, const Io& io, const Profile* profile) {
    std::optional<ProviderChoice> choice = pick({options.value("wsdl"), options.value("address")}, "the command line");
    if (!choice) choice = pick({io.env("TAVRIK_WSDL"), io.env("TAVRIK_ADDRESS")}, "the environment");
    if (!choice && profile)
        choice = pick({profile->value("wsdl"), profile->value("address")}, "profile [" + profile->name + "]");
    if (!choice) choice = ProviderChoice{tavrik::settings::descriptionLocation, {}, {}, {}};
    for (const std::string& url : {choice->descriptionLocation, choice->address})
        if (holdsUserInfo(url)) throw UsageError(userInfoRefusal(url));
    const std::string& location = choice->descriptionLocation;
    if (!location.empty() && !startsWithIgnoringCase(location, "http://") &&
        !startsWithIgnoringCase(location, "https://"))
        choice->descriptionLocation = localDescription(location);

    std::optional<std::string> ns = options.value("namespace");
    choice->namespaceSource = "--namespace";
    if (!ns) {
        ns = io.env("TAVRIK_NAMESPACE");
        choice->namespaceSource = "TAVRIK_NAMESPACE";
    }
    if (!ns && profile) {
        ns = profile->value("namespace");
        choice->namespaceSource = "the namespace of profile [" + profile->name + "]";
    }
    const bool fixedAddress = choice->descriptionLocation.empty();
    if (ns)
        choice->serviceNamespace = checkedNamespace(*ns, choice->namespaceSource, fixedAddress);
    else if (fixedAddress)
        choice->serviceNamespace = tavrik::settings::serviceNamespace;
    return *choice;
}

void learnNamespace(tavrik::Invoker& invoker, ProviderChoice& choice) {
    if (choice.descriptionLocation.empty()) return;
    choice.serviceNamespace =
        describedNamespace(choice.serviceNamespace, choice.namespaceSource, invoker.descriptionNamespace());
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
