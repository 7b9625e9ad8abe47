// Searches a service description: the input is the description, kept in a
// file of a private folder, and each run resolves the operation namespace,
// the SOAPAction and the address for the window's service and port names and
// for prefixed forms of them. Only results or a tavrik::Error may come out.
//
// Imports are followed as in the client. So that the fuzzer reaches nothing
// but this machine's loopback, every http(s) fetch goes through a proxy on a
// loopback port where nothing listens; inputs that could name a device,
// a FIFO or a process file (which would block a read), directly or through a
// character reference, are passed over.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tavrik/errors.h"
#include "wsdl/service_description.h"

namespace {

std::string folder;

bool mayBlock(std::string_view text) {
    for (const char* part : {"dev", "proc", "sys", "run", "fd", "&"})
        if (text.find(part) != std::string_view::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* name : {"all_proxy", "ALL_PROXY", "http_proxy", "https_proxy", "HTTPS_PROXY"})
        setenv(name, "http://127.0.0.1:9", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    char pattern[] = "/tmp/tavrik-fuzz-description-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    if (mayBlock(document)) return 0;
    const std::string path = folder + "/service.wsdl";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return 0;
    }
    const std::string ns = "http://tempuri.org/";
    const struct {
        const char* service;
        const char* port;
    } names[] = {
        {"TavrikWebservice", "BasicHttpBinding_ITavrikWebservice"},
        {"tns:TavrikWebservice", "tns:BasicHttpBinding_ITavrikWebservice"},
    };
    tavrik::ServiceDescription description(path);
    for (const auto& n : names) {
        for (const char* operation : {"GetCredit", "GroupSms"}) {
            try {
                (void)description.operationNamespace(n.service, n.port, operation, ns);
                (void)description.endpoint(n.service, n.port, operation, ns + "ITavrikWebservice/" + operation);
            } catch (const tavrik::Error&) {}
        }
    }
    return 0;
}
