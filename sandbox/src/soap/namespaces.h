#pragma once
// Namespaces and names fixed by SOAP 1.1, WSDL 1.1 and the service.
#include <string>

namespace tavrik::sandbox {

inline constexpr const char* soap11EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* xsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* xsiNs = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* soapContentType = "text/xml; charset=utf-8";
inline constexpr const char* servicePath = "/TavrikWebservice.svc";

// The SOAP action of an operation: namespace + "ITavrikWebservice/" + name.
inline std::string soapActionFor(const std::string& serviceNs, const std::string& operation) {
    return serviceNs + "ITavrikWebservice/" + operation;
}

}  // namespace tavrik::sandbox
