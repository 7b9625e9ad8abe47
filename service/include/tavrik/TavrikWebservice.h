// The service contract: the interface ITavrikWebservice, its records, arrays
// and enumerations. The records are plain classes; what travels on the wire
// is described once, as data, by RegisterTavrikWebservice() (TavrikWebservice.cpp).
//
// A program registers the contract once, then calls the operations through
// an ITavrikWebservice on an invoker (invoker.h shows the whole call):
//
//   tavrik::RegisterTavrikWebservice();
//   tavrik::ITavrikWebservice service(invoker);
//   tavrik::AuthenticationModel security;
//   security.SetUsername(user);
//   security.SetPassword(password);
//   std::unique_ptr<tavrik::ReturnSmsResult> sent = service.GroupSms(&security, &model);
//
// Results belong to the caller; a failure is raised as one of the error
// kinds of errors.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavrik/date_time.h"
#include "tavrik/detail/remotable.h"

namespace tavrik {

// The contract's names are the service's own: records, members and their
// accessors as on the wire (a clashing member keeps its trailing underscore).
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)

class Invoker;

using ArrayOfString = std::vector<std::string>;
using ArrayOfLong = std::vector<std::int64_t>;

enum class OperatorSmsSendType : std::uint8_t { Normal, Flash };

// The verdict on a send request.
enum class SmsReturn : std::uint8_t {
    Successful,
    UnknownError,
    InsufficientCredit,
    ForbiddenHours,
    Filtered,
    NoFilters,
    PrivateNumberIsDisable,
    ArgumentIsNullOrIncorrect,
    MessageBodyIsNullOrEmpty,
    PrivateNumberIsIncorrect,
    ReceptionNumberIsIncorrect,
    SentTypeIsIncorrect,
    Warning,
    PanelIsBlocked,
    SiteUpdating,
};

// The delivery state of one sent message. The literals are the service's own
// spelling and are matched letter for letter on the wire.
enum class SmsStatus : std::uint8_t {
    NotFound,
    DoNotSend,
    InQueue,
    Sent,
    InsufficientCredit,
    Block,
    NotDeliverdSmsAdvertisingBlock,
    NotDeliverdBlackList,
    NotDeliverdDelay,
    NotDeliverdCanceled,
    NotDeliverdNoViber,
    NotDeliverdFiltering,
    WaitingForRecheckInOprator,
    OpratorFault,
    NotDeliveredBlocked,
    SendedButStatusNotUpdated,
    NotDeliveredDuplicate,
    NotDeliveredBlockPanel,
};

using ArrayOfSmsStatus = std::vector<SmsStatus>;

// The credentials sent first with every operation.
class AuthenticationModel : public Remotable {
public:
    const std::string& Username() const { return FUsername; }
    void SetUsername(std::string value) {
        FUsername = std::move(value);
        FUsername_Specified = true;
    }
    bool Username_Specified() const { return FUsername_Specified; }

    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string value) {
        FPassword = std::move(value);
        FPassword_Specified = true;
    }
    bool Password_Specified() const { return FPassword_Specified; }

private:
    std::string FUsername, FPassword;
    bool FUsername_Specified = false, FPassword_Specified = false;
};

// Members shared by the two send requests; the request owns its SendOn value.
// Message is a single text in a group send and one text per number in a
// point-to-point send, so it lives in the two records themselves.
class SmsModelBase : public Remotable {
public:
    const std::string& SenderNumber() const { return FSenderNumber; }
    void SetSenderNumber(std::string value) {
        FSenderNumber = std::move(value);
        FSenderNumber_Specified = true;
    }
    bool SenderNumber_Specified() const { return FSenderNumber_Specified; }

    const ArrayOfString& Numbers() const { return FNumbers; }
    void SetNumbers(ArrayOfString value) {
        FNumbers = std::move(value);
        FNumbers_Specified = true;
    }
    bool Numbers_Specified() const { return FNumbers_Specified; }

    DateTimeValue* SendOn() const { return FSendOn.get(); }
    void SetSendOn(std::unique_ptr<DateTimeValue> value) { FSendOn = std::move(value); }

    OperatorSmsSendType SendType() const { return FSendType; }
    void SetSendType(OperatorSmsSendType value) { FSendType = value; }

    const ArrayOfLong& YourMessageId() const { return FYourMessageId; }
    void SetYourMessageId(ArrayOfLong value) {
        FYourMessageId = std::move(value);
        FYourMessageId_Specified = true;
    }
    bool YourMessageId_Specified() const { return FYourMessageId_Specified; }

private:
    std::string FSenderNumber;
    ArrayOfString FNumbers;
    std::unique_ptr<DateTimeValue> FSendOn;
    OperatorSmsSendType FSendType = OperatorSmsSendType::Normal;
    ArrayOfLong FYourMessageId;
    bool FSenderNumber_Specified = false, FNumbers_Specified = false, FYourMessageId_Specified = false;
};

// One text to many numbers.
class GroupSmsModel : public SmsModelBase {
public:
    const std::string& Message_() const { return FMessage_; }
    void SetMessage_(std::string value) {
        FMessage_ = std::move(value);
        FMessage__Specified = true;
    }
    bool Message__Specified() const { return FMessage__Specified; }

private:
    std::string FMessage_;
    bool FMessage__Specified = false;
};

// One text per number, point to point.
class PtpSmsModel : public SmsModelBase {
public:
    const ArrayOfString& Message_() const { return FMessage_; }
    void SetMessage_(ArrayOfString value) {
        FMessage_ = std::move(value);
        FMessage__Specified = true;
    }
    bool Message__Specified() const { return FMessage__Specified; }

private:
    ArrayOfString FMessage_;
    bool FMessage__Specified = false;
};

// The answer to both send operations.
class ReturnSmsResult : public Remotable {
public:
    SmsReturn Status() const { return FStatus; }
    void SetStatus(SmsReturn value) { FStatus = value; }

    const std::string& Id() const { return FId; }
    void SetId(std::string value) {
        FId = std::move(value);
        FId_Specified = true;
    }
    bool Id_Specified() const { return FId_Specified; }

    const std::string& WarningMessage() const { return FWarningMessage; }
    void SetWarningMessage(std::string value) {
        FWarningMessage = std::move(value);
        FWarningMessage_Specified = true;
    }
    bool WarningMessage_Specified() const { return FWarningMessage_Specified; }

    const ArrayOfLong& TavIds() const { return FTavIds; }
    void SetTavIds(ArrayOfLong value) {
        FTavIds = std::move(value);
        FTavIds_Specified = true;
    }
    bool TavIds_Specified() const { return FTavIds_Specified; }

private:
    SmsReturn FStatus = SmsReturn::Successful;
    std::string FId, FWarningMessage;
    ArrayOfLong FTavIds;
    bool FId_Specified = false, FWarningMessage_Specified = false, FTavIds_Specified = false;
};

// The delivery state of the message the caller numbered when sending.
class GetSmsDeliveryWithClientIdModel : public Remotable {
public:
    // The member shares its name with its type, hence the qualified type.
    ::tavrik::SmsStatus SmsStatus() const { return FSmsStatus; }
    void SetSmsStatus(::tavrik::SmsStatus value) { FSmsStatus = value; }

    std::int64_t TavrikId() const { return FTavrikId; }
    void SetTavrikId(std::int64_t value) { FTavrikId = value; }

private:
    ::tavrik::SmsStatus FSmsStatus = ::tavrik::SmsStatus::NotFound;
    std::int64_t FTavrikId = 0;
};

// One received message; it owns its ReceiveDate value.
class GetReceiveSmsModel : public Remotable {
public:
    const std::string& Message_() const { return FMessage_; }
    void SetMessage_(std::string value) {
        FMessage_ = std::move(value);
        FMessage__Specified = true;
    }
    bool Message__Specified() const { return FMessage__Specified; }

    std::int64_t SenderNumber() const { return FSenderNumber; }
    void SetSenderNumber(std::int64_t value) { FSenderNumber = value; }

    const std::string& ReceiveNumber() const { return FReceiveNumber; }
    void SetReceiveNumber(std::string value) {
        FReceiveNumber = std::move(value);
        FReceiveNumber_Specified = true;
    }
    bool ReceiveNumber_Specified() const { return FReceiveNumber_Specified; }

    std::int32_t Id() const { return FId; }
    void SetId(std::int32_t value) { FId = value; }

    DateTimeValue* ReceiveDate() const { return FReceiveDate.get(); }
    void SetReceiveDate(std::unique_ptr<DateTimeValue> value) { FReceiveDate = std::move(value); }

    bool IsRelayed() const { return FIsRelayed; }
    void SetIsRelayed(bool value) { FIsRelayed = value; }

private:
    std::string FMessage_, FReceiveNumber;
    std::int64_t FSenderNumber = 0;
    std::int32_t FId = 0;
    std::unique_ptr<DateTimeValue> FReceiveDate;
    bool FIsRelayed = false;
    bool FMessage__Specified = false, FReceiveNumber_Specified = false;
};

// The array's owner owns the records; an entry may hold none (a nil item).
using ArrayOfGetReceiveSmsModel = std::vector<std::unique_ptr<GetReceiveSmsModel>>;

// The service interface: a thin proxy that names each operation and hands
// its arguments to the invoker. Results belong to the caller.
class ITavrikWebservice {
public:
    explicit ITavrikWebservice(Invoker& invoker) : invoker_(invoker) {}

    std::unique_ptr<ReturnSmsResult> GroupSms(const AuthenticationModel* security, const GroupSmsModel* model);
    std::unique_ptr<ReturnSmsResult> PtpSms(const AuthenticationModel* security, const PtpSmsModel* model);
    std::int32_t GetCredit(const AuthenticationModel* security);
    std::int32_t GetDiscountCredit(const AuthenticationModel* security);
    std::unique_ptr<DateTimeValue> GetPanelExpireDate(const AuthenticationModel* security);
    ArrayOfGetReceiveSmsModel GetReceiveSms(const AuthenticationModel* security, const DateTimeValue* startDate,
                                            const DateTimeValue* endDate);
    bool ResetReceiveSmsVisitedStatus(const AuthenticationModel* security, const DateTimeValue* startDate,
                                      const DateTimeValue* endDate);
    ArrayOfSmsStatus GetSmsDelivery(const AuthenticationModel* security, const ArrayOfLong& tavIds);
    std::unique_ptr<GetSmsDeliveryWithClientIdModel> GetSmsDeliveryWithClientId(const AuthenticationModel* security,
                                                                                std::int64_t yourId);
    std::string GetServertime(const AuthenticationModel* security);
    ArrayOfString GetSenderNumbers(const AuthenticationModel* security);

private:
    Invoker& invoker_;
};

// Registers the contract's interface settings, operations and types in the
// two registries. Called once at start-up, before the first call; calling it
// again changes nothing.
void RegisterTavrikWebservice();
// The same with a service namespace chosen at run time instead of the build's
// (a program whose user picks the provider); the first registration of the
// process decides the namespace.
void RegisterTavrikWebservice(const std::string& serviceNamespace);
// The service namespace the process's registration chose; raises Error
// before the contract is registered.
const std::string& registeredServiceNamespace();

// The literal name of an enumeration value, as the wire spells it.
const std::string& LiteralName(SmsReturn value);
const std::string& LiteralName(SmsStatus value);
const std::string& LiteralName(OperatorSmsSendType value);

// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)

}  // namespace tavrik
