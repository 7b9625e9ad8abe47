#include "load/requests.h"

#include "provider/demo_account.h"

namespace tavrik::bench {

namespace {

// One operation's envelope with the demo account's credentials.
std::string envelope(const std::string& operation, const std::string& arguments) {
    const sandbox::Account demo = sandbox::demoAccount();
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><" +
           operation + " xmlns=\"" TAVRIK_SERVICE_NAMESPACE "\"><security><Username>" + demo.username +
           "</Username><Password>" + demo.password + "</Password></security>" + arguments + "</" + operation +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace

Request creditRequest() { return {"GetCredit", envelope("GetCredit", "")}; }

Request groupRequest() {
    std::string numbers;
    for (int i = 0; i < 100; ++i) numbers += "<string>0912" + std::to_string(1000000 + i) + "</string>";
    return {"GroupSms", envelope("GroupSms", "<model><SenderNumber>10001370</SenderNumber><Numbers>" + numbers +
                                                 "</Numbers><Message>load test</Message></model>")};
}

}  // namespace tavrik::bench
