#pragma once
// The WSDL 1.1 description the service publishes at
// /TavrikWebservice.svc?wsdl.
#include <string>

namespace tavrik::sandbox {

// address: the SOAP 1.1 address of the port, for example
// http://127.0.0.1:1370/TavrikWebservice.svc. Both texts are escaped.
std::string wsdlDocument(const std::string& serviceNs, const std::string& address);

// The document's entity tag, quoted: a digest of its bytes, so that a client
// that kept the description asks with If-None-Match and is told 304 while
// the document is the same, across restarts too.
std::string wsdlDocumentTag(const std::string& document);

// Whether an If-None-Match value names the tag: "*", or the tag among the
// comma-separated ones, weak or strong.
bool tagMatches(const std::string& ifNoneMatch, const std::string& tag);

}  // namespace tavrik::sandbox
