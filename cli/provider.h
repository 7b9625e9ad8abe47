// Where the service is, chosen at run time. In order: --wsdl or --address;
// TAVRIK_WSDL or TAVRIK_ADDRESS; the profile's wsdl or address; the build's
// settings (the description of the sandbox on this machine). The namespace:
// --namespace, TAVRIK_NAMESPACE, the profile's; else in description mode the
// description's, else the build's (service_namespace.h).
#pragma once

#include <string>

#include "config_file.h"
#include "io.h"
#include "options.h"
#include "tavrik/invoker.h"

struct ProviderChoice {
    // Description mode when set: a URL or a local file.
    std::string descriptionLocation;
    // Fixed-address mode otherwise.
    std::string address;
    // Checked as given; in description mode empty when none is given, until
    // learnNamespace settles it.
    std::string serviceNamespace;
    std::string namespaceSource;  // "--namespace", "TAVRIK_NAMESPACE", or the profile's
};

// Throws UsageError when one level names both a description and an address,
// or for a namespace that cannot be one.
ProviderChoice chooseProvider(const ParsedOptions& options, const Io& io, const Profile* profile);

// Puts the invoker in the chosen mode, with the service and port names the
// provider's description uses. Throws UsageError for an address that is no
// http or https URL.
void configureProvider(tavrik::Invoker& invoker, const ProviderChoice& choice);

// In description mode, settles the choice's namespace by the description,
// which it fetches (as the first call would) when the invoker does not keep
// it yet; raises what that fetch raises.
void learnNamespace(tavrik::Invoker& invoker, ProviderChoice& choice);
