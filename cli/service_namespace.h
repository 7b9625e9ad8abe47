// The service namespace a run speaks: the one --namespace, TAVRIK_NAMESPACE
// or the profile gives, else in description mode the description's, else the
// build's.
//
// The namespace names the operations' elements, and namespace names compare
// letter for letter, so it is never changed where the provider's own name is
// at stake. In fixed-address mode the SOAP actions are built from it as well:
// each is the namespace followed at once by "ITavrikWebservice/" and the
// operation, so a namespace without its trailing '/' would run the two words
// together ("http://provider.exampleITavrikWebservice/GetCredit"); there the
// '/' is added. In description mode the actions come from the description,
// and a namespace given that differs from the description's only by that
// '/' is refused as the slip it is.
#pragma once

#include <string>
#include <string_view>

// The namespace as given, checked to be an absolute URI that a SOAPAction
// header can carry: no blank, control character or double quote. In
// fixed-address mode it ends in '/'. `source` names where it was given
// ("--namespace", ...) in the UsageError raised.
std::string checkedNamespace(std::string given, std::string_view source, bool fixedAddress);

// Description mode: the namespace given (checked; empty when none was) beside
// the description's own (`described`, empty when it names none). Raises
// UsageError when the two differ only by a trailing '/'.
std::string describedNamespace(const std::string& given, std::string_view source, const std::string& described);
