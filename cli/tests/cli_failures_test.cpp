// tavrik against loopback servers that answer badly or not at all: each kind
// of failure has its exit code and the window's message, and a batch whose
// answer was lost is reported unknown and never sent again.
#include <gtest/gtest.h>

#include <algorithm>

#include "scripted_answers.h"
#include "tavrik/settings.h"
#include "window_texts.h"

namespace {

using tavrik::test::LoopbackServer;
using tavrik::test::ScriptedReply;

// Runs the tavrik program against a loopback server whose answers are scripted, then checks its
// exit code, its two output streams and the number of requests the server saw. A test queues its
// replies before the run that consumes them; where a wrongly repeated request must show up, a
// default reply stands behind the queue, so the request succeeds and is counted. The small helpers
// build SOAP answers from fragments of XML, so a test spells out just the members it is about. The
// later tests are tables of --json runs whose "result" member is compared whole by one shared
// function. Within a test the server and the runner are shared, so replies and runs must stay in
// step.
const std::string kNs = tavrik::settings::serviceNamespace;

std::string envelope(const std::string& body) { return soapEnvelope(body); }

ScriptedReply xml(int status, const std::string& reason, const std::string& body) {
    return xmlAnswer(status, reason, body);
}

// The identifiers are passed as ready-made elements, such as <long>1</long><long>2</long> for a
// batch of two recipients.
ScriptedReply sent(const std::string& ids) { return groupSmsAnswer("Successful", ids); }

class TavrikFailures : public AgainstLoopback {
protected:
    // The fault case in the first test quotes this same string inside its faultstring, and that
    // test then searches the output for it. The strings must stay equal, or the search for a
    // leaked password proves nothing.
    TavrikFailures() : AgainstLoopback("Fault-Echo-Secret") {}
};

TEST_F(TavrikFailures, EachKindOfFailureHasItsExitCodeAndTheWindowsMessage) {
    // A case without a reply is one where the scripted server is not asked: the command line is
    // refused, a file cannot be read, or the address has nobody listening.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::optional<ScriptedReply> reply;
        int code;
        std::string err;  // what standard error begins with
    };
    // The 404 case expects this address inside its message although it passes no --address, so it
    // has to be the endpoint the runner is set up with.
    const std::string address = server.url("/TavrikWebservice.svc");
    const std::string unused = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/x";
    // The codes checked here are 2 for a command line that is refused, 1 for an unreadable file, 3
    // for a SOAP fault, 4 for an HTTP status or a failed connection, 5 for an answer that cannot
    // be read, 6 for a service description that cannot be loaded and 7 for a refused send. The
    // fault's expected text also shows the password turned into *** and a full stop added to the
    // service's sentence.
    const std::vector<Case> cases{
        {"unknown option", {"credit", "--colour"}, {}, 2, "tavrik: unknown option --colour\n"},
        {"unknown command", {"balance"}, {}, 2, "tavrik: unknown command 'balance'\n"},
        {"bad identifier", {"delivery", "12x"}, {}, 2, "tavrik: identifier '12x' is not a whole number"},
        {"bad date", {"inbox", "--since", "monday"}, {}, 2, "tavrik: --since takes an ISO 8601 date-time"},
        {"no recipients",
         {"send", "--from", "1", "--to", "", "--text", "x"},
         {},
         2,
         "tavrik: 1 empty item left out (item 1)\ntavrik: no recipients to send to\n"},
        // Below the lower edges of the counts (a batch of 1 is sent below).
        {"batch of none",
         {"send", "--from", "1", "--to", "1", "--text", "x", "--batch", "0"},
         {},
         2,
         "tavrik: --batch must be at least 1\n"},
        {"negative skip",
         {"send", "--from", "1", "--to", "1", "--text", "x", "--skip", "-1"},
         {},
         2,
         "tavrik: --skip must be at least 0\n"},
        {"unreadable file",
         {"send", "--from", "1", "--to-file", "/nonexistent/list", "--text", "x"},
         {},
         1,
         "tavrik: cannot read /nonexistent/list: No such file or directory\n"},
        {"fault",
         {"credit"},
         xml(500, "Internal Server Error",
             envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>The password Fault-Echo-Secret is "
                      "wrong</faultstring></s:Fault>")),
         3,
         "tavrik: The password *** is wrong.\n"},
        {"status",
         {"credit"},
         ScriptedReply::answer(404, "Not Found", {}, "gone"),
         4,
         "tavrik: Not Found (404) - '" + address + "'\n"},
        {"no server", {"credit", "--address", unused}, {}, 4, "tavrik: "},
        {"not xml", {"credit"}, xml(200, "OK", "<html>"), 5, "tavrik: "},
        {"no result",
         {"client-delivery", "3"},
         xml(200, "OK", envelope("<GetSmsDeliveryWithClientIdResponse xmlns=\"" + kNs + "\"/>")),
         5,
         "tavrik: The service's answer holds no result.\n"},
        {"description status",
         {"credit", "--wsdl", server.url("/svc?wsdl")},
         ScriptedReply::answer(404, "Not Found", {}, ""),
         6,
         "tavrik: Unable to load WSDL File/Location: " + server.url("/svc?wsdl") + ".  Error [Not Found (404)"},
        {"description file",
         {"credit", "--wsdl", "/nonexistent.wsdl"},
         {},
         6,
         "tavrik: Unable to load WSDL File/Location: /nonexistent.wsdl.  Error [Cannot open file"},
        {"refused",
         {"send", "--from", "1", "--to", "09121234567", "--text", "x"},
         xml(200, "OK",
             envelope("<GroupSmsResponse xmlns=\"" + kNs +
                      "\"><GroupSmsResult><Status>InsufficientCredit"
                      "</Status></GroupSmsResult></GroupSmsResponse>")),
         7,
         SendSmsStatusHandling("InsufficientCredit")},
    };
    for (const Case& c : cases) {
        // Replies are queued just for the cases that reach the server, which keeps the queue in
        // step with the runs; a reply left over would be there for a later case's request.
        if (c.reply) server.enqueue(*c.reply);
        const RunResult r = tavrik.run(c.arguments);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        // A refusal by the service is a verdict in the window's words and goes to standard output;
        // the other failures in the table are reported on standard error.
        const std::string& stream = c.code == 7 ? r.out : r.err;
        // This compares a prefix, so "tavrik: " alone leaves the rest of the message open. A
        // stream shorter than the expected text makes substr return all of it, and the comparison
        // fails instead of throwing.
        EXPECT_EQ(stream.substr(0, c.err.size()), c.err) << c.what << ": " << stream;
        EXPECT_EQ((r.out + r.err).find("Fault-Echo-Secret"), std::string::npos) << c.what;
    }
}

// The two identifiers are chosen for their width: 9223372036854775807 is the largest signed 64-bit
// value and would be rounded if it passed through a double, and -4294967296 is minus 2 to the
// 32nd, which would become 0 if cut to 32 bits.
TEST_F(TavrikFailures, JsonKeepsEveryMemberTheServiceReturnedAndSixtyFourBitIdentifiersWhole) {
    server.enqueue(xml(200, "OK",
                       envelope("<GroupSmsResponse xmlns=\"" + kNs +
                                "\"><GroupSmsResult><Status>Warning</Status>"
                                "<Id>batch-77</Id><WarningMessage>check the text</WarningMessage><TavIds>"
                                "<long>9223372036854775807</long><long>-4294967296</long></TavIds>"
                                "</GroupSmsResult></GroupSmsResponse>")));
    const RunResult r = tavrik.run({"send", "--json", "--from", "1", "--to", "09120000001,09120000002", "--text", "x"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The first line is the batch's own document. Its members come in the writer's order, not the
    // answer's: TavIds is written before Id although the service sent Id first.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "{\"operation\":\"GroupSms\",\"batch\":1,\"batches\":1,\"first\":1,\"recipients\":2,\"outcome\":"
              "\"sent\",\"result\":{\"Status\":\"Warning\",\"TavIds\":[9223372036854775807,-4294967296],\"Id\":"
              "\"batch-77\",\"WarningMessage\":\"check the text\"}}");
    // The window's text shows neither.
    server.enqueue(xml(200, "OK",
                       envelope("<GroupSmsResponse xmlns=\"" + kNs +
                                "\"><GroupSmsResult><Status>Warning</Status>"
                                "<Id>batch-77</Id><TavIds><long>9223372036854775807</long></TavIds>"
                                "</GroupSmsResult></GroupSmsResponse>")));
    // The whole output is compared, so batch-77 turning up anywhere in the plain text would fail
    // the test.
    EXPECT_EQ(tavrik.run({"send", "--from", "1", "--to", "09120000001", "--text", "x"}).out,
              SendSmsStatusHandling("Warning") + "\nIds : 9223372036854775807\n");
}

// Six recipients in batches of 2 make three batches with three different ends: recipients 1 and 2
// are sent, 3 and 4 are unknown, and 5 and 6 are not sent.
TEST_F(TavrikFailures, ABatchWhoseConnectionDropsIsUnknownAndNotSentAgain) {
    server.enqueue(sent("<long>1</long><long>2</long>"));
    // Reads the second request whole, then closes without a byte of answer.
    server.enqueue(ScriptedReply::raw("", true));
    // A repeat of batch 2 or a start on batch 3 would be answered with success, so either mistake
    // shows in the request count below and is not hidden behind a second connection failure.
    server.setDefaultReply(sent("<long>5</long><long>6</long>"));
    const RunResult r = tavrik.run({"send", "--json", "--no-journal", "--from", "1", "--to",
                                    "09120000001,09120000002,09120000003,09120000004,09120000005,09120000006", "--text",
                                    "x", "--batch", "2"});
    EXPECT_EQ(r.code, 4);
    // This has to stop the test when it fails, because the next check reads the second request,
    // which is at index 1.
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_NE(server.request(1).body.find("<string>09120000003</string><string>09120000004</string>"),
              std::string::npos);
    // The match ends where the error's text begins, so the wording of the connection failure is
    // left open.
    EXPECT_NE(r.out.find("{\"operation\":\"GroupSms\",\"batch\":2,\"batches\":3,\"first\":3,\"recipients\":2,"
                         "\"outcome\":\"unknown\",\"error\":\""),
              std::string::npos)
        << r.out;
    // These totals count recipients, not batches.
    EXPECT_NE(r.out.find("\"sent\":2,\"refused\":0,\"unknown\":2,\"notSent\":2,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tavrik: batch 2 of 3 (recipients 3 to 4): the answer was lost, so it is not known whether "
                         "they were sent; they are not sent again\n"),
              std::string::npos)
        << r.err;
    // The value for --skip passes over the unknown recipients as well as the sent ones, 2 + 2 = 4.
    // A skip of 2 would send recipients 3 and 4 a second time if the lost batch had in fact
    // arrived.
    EXPECT_NE(r.err.find("tavrik: recipients 5 to 6 were not sent; to send them, run the same command with --skip 4\n"),
              std::string::npos)
        << r.err;
}

// An answer with two verdicts cannot say whether the batch went out: it is
// unknown, like a lost answer, and the send stops there.
TEST_F(TavrikFailures, ABatchWithTwoVerdictsIsUnknownAndNotSentAgain) {
    server.enqueue(xml(200, "OK",
                       envelope("<GroupSmsResponse xmlns=\"" + kNs +
                                "\"><GroupSmsResult><Status>Successful</Status><Status>InsufficientCredit</Status>"
                                "</GroupSmsResult></GroupSmsResponse>")));
    // With a batch size of 1 a second batch is waiting, and this reply would let it succeed if the
    // send went on.
    server.setDefaultReply(sent("<long>5</long>"));
    const RunResult r = tavrik.run(
        {"send", "--no-journal", "--from", "1", "--to", "09120000001,09120000002", "--text", "x", "--batch", "1"});
    // The answer arrived whole with status 200 but cannot be read, hence 5, where a dropped
    // connection gives 4.
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_EQ(server.requestCount(), 1u);
    // The message names ReturnSmsResult, not the GroupSmsResult element that the answer carries.
    EXPECT_NE(r.err.find("tavrik: Member Status of ReturnSmsResult appears twice with different values: 'Successful' "
                         "and 'InsufficientCredit'"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tavrik: batch 1 of 2 (recipient 1): the answer was lost"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 recipients in 2 batches: 0 sent, 0 refused, 1 unknown, 1 not sent"), std::string::npos)
        << r.err;
}

// A text XML cannot carry is refused before the service is reached: a
// send's inputs by their own check, with the place of the character.
TEST_F(TavrikFailures, ATextXmlCannotCarryExitsOneBeforeConnecting) {
    // An octal escape takes at most three digits, so \001 ends before the b. Written as \x01b, the
    // hexadecimal escape would swallow the b. The character is the second of its line, hence
    // column 2 in the message.
    const RunResult r = tavrik.run({"send", "--from", "1", "--to", "09120000001,09120000002", "--text", "a\001b"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(r.err,
              "tavrik: --text, line 1, column 2: the character U+0001, which a request cannot carry; nothing was "
              "sent\n");
    // In description mode the description is not fetched either.
    tavrik.env.erase("TAVRIK_ADDRESS");
    tavrik.env["TAVRIK_WSDL"] = server.url("/TavrikWebservice.svc?wsdl");
    // Here the character is in the user name and the command is a single call, so the check is
    // also exercised outside a send's own inputs.
    tavrik.env["TAVRIK_USERNAME"] = "de\x02mo";
    EXPECT_EQ(tavrik.run({"credit"}).code, 1);
    // The count covers both runs, and a fetch of the description from this server would have
    // raised it too.
    EXPECT_EQ(server.requestCount(), 0u);
}

// Nobody listens on the port, so no request can have left. That separates this from a lost answer:
// the first batch counts as not sent, not as unknown, and may be sent again.
TEST_F(TavrikFailures, AFailureBeforeAnythingIsSentLeavesEveryBatchNotSent) {
    const RunResult r = tavrik.run({"send", "--from", "1", "--to", "09120000001,09120000002,09120000003", "--text", "x",
                                    "--batch", "1", "--no-journal", "--address",
                                    "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/x"});
    // A lost answer ends with 4 as well, so the code alone does not tell the two apart; the checks
    // of the text below do.
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("3 recipients in 3 batches: 0 sent, 0 refused, 0 unknown, 3 not sent\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("answer was lost"), std::string::npos);
    // The batch not sent is part of what is left.
    EXPECT_NE(r.err.find("recipients 1 to 3 were not sent; to send them, run the same command with --skip 0\n"),
              std::string::npos)
        << r.err;
}

}  // namespace

namespace {

// A --json run against one answer, and the "result" member of the first
// document it prints, whole.
struct JsonCase {
    const char* what;
    // The arguments must include --json and lead to exit 0 with one request, since one reply is
    // queued for a run.
    std::vector<std::string> arguments;
    ScriptedReply reply;
    // The text of the JSON value alone, without the brace that closes the document around it.
    std::string result;
};

// Each case queues its reply, runs tavrik and cuts the value after "result": out of the first line
// printed. A missing "result" leaves this function at once, so the remaining cases are skipped,
// but the calling test goes on.
void expectResults(LoopbackServer& server, TavrikRunner& tavrik, const std::vector<JsonCase>& cases) {
    for (const JsonCase& c : cases) {
        server.enqueue(c.reply);
        const RunResult r = tavrik.run(c.arguments);
        EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        const std::size_t at = first.find("\"result\":");
        ASSERT_NE(at, std::string::npos) << c.what << ": " << first;
        // 9 is the length of "result": with its quotes and colon.
        const std::string result = first.substr(at + 9);
        EXPECT_EQ(result.substr(0, c.result.size()), c.result) << c.what << ": " << first;
        // One character may follow the value, the document's closing brace. For
        // {"Status":"Successful"}, 23 characters long, the rest of the line must be 24. Together
        // with the prefix check this rules out extra members, and it requires "result" to be the
        // document's last member.
        EXPECT_EQ(result.size(), c.result.size() + 1) << c.what << ": " << first;
    }
}

// --json writes what the service sent and nothing it left out: each kind of
// member absent, empty and present, and the identifiers as strings when
// asked.
TEST_F(TavrikFailures, JsonLeavesOutWhatTheServiceLeftOut) {
    const auto inbox = [](const std::string& record) {
        return xml(200, "OK",
                   envelope("<GetReceiveSmsResponse xmlns=\"" + kNs + "\"><GetReceiveSmsResult><GetReceiveSmsModel>" +
                            record + "</GetReceiveSmsModel></GetReceiveSmsResult></GetReceiveSmsResponse>"));
    };
    // The status is fixed here, so the cases vary just what follows it.
    const auto send = [](const std::string& members) {
        return xml(200, "OK",
                   envelope("<GroupSmsResponse xmlns=\"" + kNs + "\"><GroupSmsResult><Status>Successful</Status>" +
                            members + "</GroupSmsResult></GroupSmsResponse>"));
    };
    const std::vector<std::string> sendArguments{"send", "--json",      "--no-journal", "--from", "1",
                                                 "--to", "09120000001", "--text",       "x"};
    // It starts with a space so that it can be appended straight to an element's name, and it
    // declares the prefix i itself because the envelopes of this test do not.
    const std::string xsi = " xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"true\"";
    // Absent and empty differ for arrays and texts: no TavIds element gives no member, while
    // <TavIds/> gives []. Inbox numbers and flags have no absent form, so a missing SenderNumber
    // or Id is written as 0 and a missing IsRelayed as false, and a missing date is null.
    const std::vector<JsonCase> cases{
        {"array left out", sendArguments, send(""), "{\"Status\":\"Successful\"}"},
        {"array empty", sendArguments, send("<TavIds/>"), "{\"Status\":\"Successful\",\"TavIds\":[]}"},
        {"texts left out", sendArguments, send("<TavIds><long>7</long></TavIds>"),
         "{\"Status\":\"Successful\",\"TavIds\":[7]}"},
        {"texts present and empty", sendArguments, send("<Id></Id><WarningMessage>w</WarningMessage>"),
         "{\"Status\":\"Successful\",\"Id\":\"\",\"WarningMessage\":\"w\"}"},
        {"inbox record, texts and date left out",
         {"inbox", "--json"},
         inbox("<SenderNumber>5</SenderNumber><Id>3</Id><IsRelayed>false</IsRelayed>"),
         "[{\"SenderNumber\":5,\"Id\":3,\"ReceiveDate\":null,\"IsRelayed\":false}]"},
        {"inbox record, a nil date",
         {"inbox", "--json"},
         inbox("<Message>hi</Message><ReceiveNumber>09</ReceiveNumber><ReceiveDate" + xsi + "/>"),
         "[{\"Message\":\"hi\",\"SenderNumber\":0,\"ReceiveNumber\":\"09\",\"Id\":0,\"ReceiveDate\":null,"
         "\"IsRelayed\":false}]"},
        {"identifiers as strings",
         {"send", "--json", "--ids-as-strings", "--no-journal", "--from", "1", "--to", "09120000001", "--text", "x"},
         send("<TavIds><long>9223372036854775807</long><long>-1</long></TavIds>"),
         "{\"Status\":\"Successful\",\"TavIds\":[\"9223372036854775807\",\"-1\"]}"},
    };
    expectResults(server, tavrik, cases);
    // Without the switch the next run writes numbers again.
    server.enqueue(send("<TavIds><long>8</long></TavIds>"));
    EXPECT_NE(tavrik.run(sendArguments).out.find("\"TavIds\":[8]"), std::string::npos);
}

// A member the service marked nil is null in --json, for every kind of
// member, through the whole path from the answer's bytes; an empty text
// stays "" and a member left out stays out. The plain texts (the window's)
// read a nil member as they read an empty or zero one.
TEST_F(TavrikFailures, JsonWritesNullForEveryKindOfMemberTheServiceMarkedNil) {
    // No namespace is declared here: the prefix i is bound on the response element that the next
    // helper writes, so this works just inside answers built by it.
    const std::string nil = " i:nil=\"true\"";
    const auto answer = [](const std::string& response, const std::string& result, const std::string& members) {
        return xml(
            200, "OK",
            envelope("<" + response + " xmlns=\"" + kNs + "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><" +
                     result + ">" + members + "</" + result + "></" + response + ">"));
    };
    // Unlike the helper of the same name in the test above, this one adds no status, so that a
    // case can mark Status itself nil.
    const auto send = [&](const std::string& members) { return answer("GroupSmsResponse", "GroupSmsResult", members); };
    const auto inbox = [&](const std::string& record) {
        return answer("GetReceiveSmsResponse", "GetReceiveSmsResult",
                      "<GetReceiveSmsModel>" + record + "</GetReceiveSmsModel>");
    };
    const auto clientDelivery = [&](const std::string& members) {
        return answer("GetSmsDeliveryWithClientIdResponse", "GetSmsDeliveryWithClientIdResult", members);
    };
    const std::vector<std::string> sendArguments{"send", "--json",      "--no-journal", "--from", "1",
                                                 "--to", "09120000001", "--text",       "x"};
    // The nil mark wins over content: <Id> marked nil but holding x is still null. The older
    // spelling i:NULL="1" counts as well, while i:nil="false" leaves the value w in place. The
    // last two cases are picked out by position further down, so a case inserted before them
    // shifts those indexes.
    const std::vector<JsonCase> cases{
        {"send: enumeration, array and text nil, a text empty", sendArguments,
         send("<Status" + nil + "/><TavIds" + nil + "/><Id" + nil + ">x</Id><WarningMessage></WarningMessage>"),
         "{\"Status\":null,\"TavIds\":null,\"Id\":null,\"WarningMessage\":\"\"}"},
        {"send: xsi:NULL on a text, a nil mark of false", sendArguments,
         send("<Status>Successful</Status><Id i:NULL=\"1\">x</Id><WarningMessage i:nil=\"false\">w</WarningMessage>"),
         "{\"Status\":\"Successful\",\"Id\":null,\"WarningMessage\":\"w\"}"},
        {"client delivery: enumeration and 64-bit number nil",
         {"client-delivery", "5", "--json"},
         clientDelivery("<SmsStatus" + nil + "/><TavrikId" + nil + "/>"),
         "{\"SmsStatus\":null,\"TavrikId\":null}"},
        {"inbox: every member nil",
         {"inbox", "--json"},
         inbox("<Message" + nil + "/><SenderNumber" + nil + "/><ReceiveNumber" + nil + "/><Id" + nil +
               "/><ReceiveDate" + nil + "/><IsRelayed" + nil + "/>"),
         "[{\"Message\":null,\"SenderNumber\":null,\"ReceiveNumber\":null,\"Id\":null,\"ReceiveDate\":null,"
         "\"IsRelayed\":null}]"},
        {"inbox: texts empty, the date left out",
         {"inbox", "--json"},
         inbox("<Message></Message><SenderNumber>0</SenderNumber><ReceiveNumber/><Id>0</Id>"
               "<IsRelayed>false</IsRelayed>"),
         "[{\"Message\":\"\",\"SenderNumber\":0,\"ReceiveNumber\":\"\",\"Id\":0,\"ReceiveDate\":null,"
         "\"IsRelayed\":false}]"},
    };
    expectResults(server, tavrik, cases);

    // The plain texts of the nil inbox record and of the empty one are the same.
    std::vector<std::string> plain;
    // 3 is the inbox record with every member nil, and 4 the one with empty texts, zeros and no
    // date.
    for (const std::size_t i : {3, 4}) {
        // The table's own run has already used up this reply, so it is queued once more.
        server.enqueue(cases[i].reply);
        std::vector<std::string> arguments = cases[i].arguments;
        // The switch must be among the arguments of both cases, because erasing at end() is
        // undefined.
        arguments.erase(std::find(arguments.begin(), arguments.end(), "--json"));
        const RunResult r = tavrik.run(arguments);
        EXPECT_EQ(r.code, 0) << r.err;
        plain.push_back(r.out);
    }
    EXPECT_EQ(plain[0], plain[1]);
    // Two empty outputs would also be equal, so this keeps the comparison above from passing on
    // nothing.
    EXPECT_FALSE(plain[0].empty());
}

}  // namespace
