// The XML namespaces the messages use.
#pragma once

namespace tavrik::xmlns {

inline constexpr const char* soapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* soap12Envelope = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* schema = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* schemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* wsdl = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* wsdlSoap = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char* wsdlSoap12 = "http://schemas.xmlsoap.org/wsdl/soap12/";

}  // namespace tavrik::xmlns
