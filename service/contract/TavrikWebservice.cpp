// The contract as data: the interface settings, the types with their
// members, and the eleven operations in the interface's order.
#include "tavrik/TavrikWebservice.h"

#include <array>
#include <mutex>

#include "metadata/interface_registry.h"
#include "metadata/type_registry.h"
#include "tavrik/errors.h"
#include "tavrik/invoker.h"
#include "tavrik/settings.h"

namespace tavrik {

namespace {

constexpr const char* kInterface = "ITavrikWebservice";

// Settings in brackets travel with a member or parameter: ArrayItemName names the element of each
// array item, and ExtName gives the name on the wire where the C++ member, such as Message_, is
// called something else.
const std::string itemsString = R"([ArrayItemName="string"])";
const std::string itemsLong = R"([ArrayItemName="long"])";
const std::string namedMessage = R"([ExtName="Message"])";

// For "GroupSms" this gives [ReturnName="GroupSmsResult"], the element name under which the
// published description declares the result.
std::string returnName(const std::string& operation) { return "[ReturnName=\"" + operation + "Result\"]"; }

// Registers the types under one namespace. The strings here are the names on the wire, so changing
// one changes the contract even though the C++ code still compiles.
void registerTypes(const std::string& ns) {
    TypeRegistry& types = TypeRegistry::instance();

    // Literals are matched to enumerators by position: literalOf uses the numeric value as the
    // index, so value 1 is "Flash". The list must follow the order of the enum.
    types.addEnumeration<OperatorSmsSendType>("OperatorSmsSendType", ns, {"Normal", "Flash"});
    types.addEnumeration<SmsReturn>(
        "SmsReturn", ns,
        {"Successful", "UnknownError", "InsufficientCredit", "ForbiddenHours", "Filtered", "NoFilters",
         "PrivateNumberIsDisable", "ArgumentIsNullOrIncorrect", "MessageBodyIsNullOrEmpty", "PrivateNumberIsIncorrect",
         "ReceptionNumberIsIncorrect", "SentTypeIsIncorrect", "Warning", "PanelIsBlocked", "SiteUpdating"});
    // The spellings are those of the contract and must stay as they are. InsufficientCredit also
    // occurs in SmsReturn, but at index 2 there and 4 here, so the number of one enumeration means
    // something else in the other.
    types.addEnumeration<SmsStatus>(
        "SmsStatus", ns,
        {"NotFound", "DoNotSend", "InQueue", "Sent", "InsufficientCredit", "Block", "NotDeliverdSmsAdvertisingBlock",
         "NotDeliverdBlackList", "NotDeliverdDelay", "NotDeliverdCanceled", "NotDeliverdNoViber",
         "NotDeliverdFiltering", "WaitingForRecheckInOprator", "OpratorFault", "NotDeliveredBlocked",
         "SendedButStatusNotUpdated", "NotDeliveredDuplicate", "NotDeliveredBlockPanel"});

    types.addArray<ArrayOfString>("ArrayOfString", ns);
    types.addArray<ArrayOfLong>("ArrayOfLong", ns);
    types.addArray<ArrayOfSmsStatus>("ArrayOfSmsStatus", ns);

    using A = AuthenticationModel;
    // An optional member brings a third accessor that tells whether it was set, which keeps a
    // missing text apart from an empty one.
    types.addRecord<A>("AuthenticationModel", ns,
                       {
                           optionalMember("Username", &A::Username, &A::SetUsername, &A::Username_Specified),
                           optionalMember("Password", &A::Password, &A::SetPassword, &A::Password_Specified),
                       });

    // The two send requests share their first five members, in wire order;
    // only Message differs: one text for all numbers, or one text per number.
    const auto sendRequest = [](MemberRow message) {
        using B = SmsModelBase;
        // The rows are in wire order, with the message last. Their accessors belong to the base
        // class, so a change here alters both send requests.
        return std::vector<MemberRow>{
            optionalMember("SenderNumber", &B::SenderNumber, &B::SetSenderNumber, &B::SenderNumber_Specified),
            optionalMember("Numbers", &B::Numbers, &B::SetNumbers, &B::Numbers_Specified, itemsString),
            member("SendOn", &B::SendOn, &B::SetSendOn),
            member("SendType", &B::SendType, &B::SetSendType),
            optionalMember("YourMessageId", &B::YourMessageId, &B::SetYourMessageId, &B::YourMessageId_Specified,
                           itemsLong),
            std::move(message),
        };
    };
    using G = GroupSmsModel;
    types.addRecord<G>(
        "GroupSmsModel", ns,
        sendRequest(optionalMember("Message_", &G::Message_, &G::SetMessage_, &G::Message__Specified, namedMessage)));
    using P = PtpSmsModel;
    // The message is a list here, so its settings need the item name as well as the outer name; in
    // GroupSmsModel the outer name is enough.
    types.addRecord<P>("PtpSmsModel", ns,
                       sendRequest(optionalMember("Message_", &P::Message_, &P::SetMessage_, &P::Message__Specified,
                                                  R"([ArrayItemName="string", ExtName="Message"])")));

    using R = ReturnSmsResult;
    // The empty braces leave the settings blank so that the flag can follow them. The other rows
    // need no flag.
    types.addRecord<R>(
        "ReturnSmsResult", ns,
        {
            member("Status", &R::Status, &R::SetStatus, {}, Flag::Verdict),
            optionalMember("Id", &R::Id, &R::SetId, &R::Id_Specified),
            optionalMember("WarningMessage", &R::WarningMessage, &R::SetWarningMessage, &R::WarningMessage_Specified),
            optionalMember("TavIds", &R::TavIds, &R::SetTavIds, &R::TavIds_Specified, itemsLong),
        });

    using D = GetSmsDeliveryWithClientIdModel;
    types.addRecord<D>("GetSmsDeliveryWithClientIdModel", ns,
                       {
                           member("SmsStatus", &D::SmsStatus, &D::SetSmsStatus, {}, Flag::Verdict),
                           member("TavrikId", &D::TavrikId, &D::SetTavrikId),
                       });

    using M = GetReceiveSmsModel;
    // The sender is a required number while the receiver is an optional text, so the two are not
    // interchangeable although both hold phone numbers.
    types.addRecord<M>(
        "GetReceiveSmsModel", ns,
        {
            optionalMember("Message_", &M::Message_, &M::SetMessage_, &M::Message__Specified, namedMessage),
            member("SenderNumber", &M::SenderNumber, &M::SetSenderNumber),
            optionalMember("ReceiveNumber", &M::ReceiveNumber, &M::SetReceiveNumber, &M::ReceiveNumber_Specified),
            member("Id", &M::Id, &M::SetId),
            member("ReceiveDate", &M::ReceiveDate, &M::SetReceiveDate),
            member("IsRelayed", &M::IsRelayed, &M::SetIsRelayed),
        });
    types.addArray<ArrayOfGetReceiveSmsModel>("ArrayOfGetReceiveSmsModel", ns);
}

void registerInterface(const std::string& ns) {
    // Builds a new description of the login parameter for each operation, so the list entries
    // share nothing.
    const auto security = [] { return parameter<AuthenticationModel>("security"); };
    InterfaceInfo info;
    info.name = kInterface;
    info.ns = ns;
    // The placeholder stands for the operation's name: with the namespace "urn:x/", GroupSms gets
    // "urn:x/ITavrikWebservice/GroupSms". No slash is added in between, so the namespace has to
    // end with its own.
    info.soapAction = ns + "ITavrikWebservice/%operationName%";
    // Each entry must agree with its proxy method below in name, result type and parameter order.
    // The proxies pass arguments by position and without names, so reordering parameters here
    // means reordering them there too.
    info.operations = {
        operation<ReturnSmsResult>("GroupSms", {security(), parameter<GroupSmsModel>("model")}, returnName("GroupSms")),
        operation<ReturnSmsResult>("PtpSms", {security(), parameter<PtpSmsModel>("model")}, returnName("PtpSms")),
        operation<std::int32_t>("GetCredit", {security()}, returnName("GetCredit")),
        operation<std::int32_t>("GetDiscountCredit", {security()}, returnName("GetDiscountCredit")),
        operation<DateTimeValue>("GetPanelExpireDate", {security()}, returnName("GetPanelExpireDate")),
        operation<ArrayOfGetReceiveSmsModel>(
            "GetReceiveSms", {security(), parameter<DateTimeValue>("startDate"), parameter<DateTimeValue>("endDate")},
            returnName("GetReceiveSms")),
        operation<bool>("ResetReceiveSmsVisitedStatus",
                        {security(), parameter<DateTimeValue>("startDate"), parameter<DateTimeValue>("endDate")},
                        returnName("ResetReceiveSmsVisitedStatus")),
        operation<ArrayOfSmsStatus>("GetSmsDelivery",
                                    {security(), parameter<ArrayOfLong>("tavIds", Flag::None, itemsLong)},
                                    returnName("GetSmsDelivery")),
        operation<GetSmsDeliveryWithClientIdModel>("GetSmsDeliveryWithClientId",
                                                   {security(), parameter<std::int64_t>("yourId")},
                                                   returnName("GetSmsDeliveryWithClientId")),
        operation<std::string>("GetServertime", {security()}, returnName("GetServertime")),
        operation<ArrayOfString>("GetSenderNumbers", {security()}, returnName("GetSenderNumbers")),
    };
    InterfaceRegistry::instance().add(std::move(info));
}

// Hands one call to the invoker: the arguments as ValueRefs, the result into
// storage for the registered type behind V, which the invoker checks against
// the operation's registration before anything is sent. V is the proxy's own
// result type (a value, or a std::unique_ptr to a record or date-time value).
template <class V, class... Args> V invoke(Invoker& invoker, std::string_view operation, const Args&... args) {
    using Registered = registration::Key<V>;
    // Value-initialised, so a plain number or flag starts at zero and not at an undefined value.
    StorageOf<Registered> result{};
    // One reference per argument, in the order of the proxy's parameters. They refer to the
    // caller's objects, which have to stay alive until the call returns.
    const std::array<ValueRef, sizeof...(Args)> refs{registration::refOf(args)...};
    // Fills result in place, so it must come before takeFrom reads it. If it throws, the exception
    // leaves through the proxy and the storage is discarded.
    invoker.call(kInterface, operation, refs, ResultRef::to<Registered>(result));
    // Turns the storage into the type the proxy promises, for example a ReturnSmsResult into a
    // std::unique_ptr that the caller then owns.
    return registration::takeFrom<V>(&result);
}

// Needs the types to be registered first. The enumerator's value is the index, and at() refuses
// one past the end of the list, such as a number cast to the enum. The returned reference points
// into the registry.
template <class E> const std::string& literalOf(E value) {
    return TypeRegistry::instance().of<E>().literals.at(static_cast<std::size_t>(value));
}

}  // namespace

// Goes through the other overload, so both share one flag and the contract is registered once
// whichever is called first.
void RegisterTavrikWebservice() { RegisterTavrikWebservice(settings::serviceNamespace); }

void RegisterTavrikWebservice(const std::string& serviceNamespace) {
    // The first call to succeed decides the namespace; later calls do nothing, even with a
    // different one. Threads that arrive meanwhile wait until registration is complete. If it
    // throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [&serviceNamespace] {
        // Types go in before the interface, so once the interface can be found its types are
        // registered as well.
        registerTypes(serviceNamespace);
        registerInterface(serviceNamespace);
    });
}

// Returns the namespace actually in use, which can differ from the one a later registration call
// passed. Throws before registration, as there is no contract to read it from.
const std::string& registeredServiceNamespace() {
    const InterfaceInfo* contract = InterfaceRegistry::instance().find(kInterface);
    if (!contract) throw Error("The contract ITavrikWebservice is not registered");
    return contract->ns;
}

const std::string& LiteralName(SmsReturn value) { return literalOf(value); }
const std::string& LiteralName(SmsStatus value) { return literalOf(value); }
const std::string& LiteralName(OperatorSmsSendType value) { return literalOf(value); }

// The text must equal the registered operation name, as the compiler does not link the two. The
// pointers are handed on without a check here, and the caller owns the result.
std::unique_ptr<ReturnSmsResult> ITavrikWebservice::GroupSms(const AuthenticationModel* security,
                                                             const GroupSmsModel* model) {
    return invoke<std::unique_ptr<ReturnSmsResult>>(invoker_, "GroupSms", security, model);
}

std::unique_ptr<ReturnSmsResult> ITavrikWebservice::PtpSms(const AuthenticationModel* security,
                                                           const PtpSmsModel* model) {
    return invoke<std::unique_ptr<ReturnSmsResult>>(invoker_, "PtpSms", security, model);
}

std::int32_t ITavrikWebservice::GetCredit(const AuthenticationModel* security) {
    return invoke<std::int32_t>(invoker_, "GetCredit", security);
}

std::int32_t ITavrikWebservice::GetDiscountCredit(const AuthenticationModel* security) {
    return invoke<std::int32_t>(invoker_, "GetDiscountCredit", security);
}

// The published description marks this result as nillable, and a pointer leaves room for having no
// date.
std::unique_ptr<DateTimeValue> ITavrikWebservice::GetPanelExpireDate(const AuthenticationModel* security) {
    return invoke<std::unique_ptr<DateTimeValue>>(invoker_, "GetPanelExpireDate", security);
}

// Both dates have the same type, so swapping them would pass the compiler and a type check alike;
// the order must stay start, then end, as registered.
ArrayOfGetReceiveSmsModel ITavrikWebservice::GetReceiveSms(const AuthenticationModel* security,
                                                           const DateTimeValue* startDate,
                                                           const DateTimeValue* endDate) {
    return invoke<ArrayOfGetReceiveSmsModel>(invoker_, "GetReceiveSms", security, startDate, endDate);
}

bool ITavrikWebservice::ResetReceiveSmsVisitedStatus(const AuthenticationModel* security,
                                                     const DateTimeValue* startDate, const DateTimeValue* endDate) {
    return invoke<bool>(invoker_, "ResetReceiveSmsVisitedStatus", security, startDate, endDate);
}

// The ids come as a reference, so there is no null case as with the pointers; an empty list is
// passed on as an empty list.
ArrayOfSmsStatus ITavrikWebservice::GetSmsDelivery(const AuthenticationModel* security, const ArrayOfLong& tavIds) {
    return invoke<ArrayOfSmsStatus>(invoker_, "GetSmsDelivery", security, tavIds);
}

std::unique_ptr<GetSmsDeliveryWithClientIdModel> ITavrikWebservice::GetSmsDeliveryWithClientId(
    const AuthenticationModel* security, std::int64_t yourId) {
    return invoke<std::unique_ptr<GetSmsDeliveryWithClientIdModel>>(invoker_, "GetSmsDeliveryWithClientId", security,
                                                                    yourId);
}

// The time is handed back as the text the server sent, with no parsing into a date-time value.
std::string ITavrikWebservice::GetServertime(const AuthenticationModel* security) {
    return invoke<std::string>(invoker_, "GetServertime", security);
}

ArrayOfString ITavrikWebservice::GetSenderNumbers(const AuthenticationModel* security) {
    return invoke<ArrayOfString>(invoker_, "GetSenderNumbers", security);
}

}  // namespace tavrik
