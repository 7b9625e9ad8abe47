#pragma once
// The WSDL 1.1 description the service publishes at
// /TavrikWebservice.svc?wsdl.
#include <string>

namespace tavrik::sandbox {

// address: the SOAP 1.1 address of the port, for example
// http://127.0.0.1:1370/TavrikWebservice.svc. Both texts are escaped.
std::string wsdlDocument(const std::string& serviceNs, const std::string& address);

}  // namespace tavrik::sandbox
