/*
 * Passes both arguments unchanged to the sandbox's wsdlDocument and returns its text.
 */
#include "sandbox_description.h"

#include "soap/wsdl_document.h"

namespace tavrik::bench {

std::string sandboxDescription(const std::string& serviceNs, const std::string& address) {
    return sandbox::wsdlDocument(serviceNs, address);
}

}  // namespace tavrik::bench
