/*
 * Answers the sandbox's admin requests over HTTP. mount ties paths to handlers: the operator page
 * goes out without a token, while the API routes pass through answerAuthorized, which checks the
 * token, answers an unchanged reading with 304, calls the handler and turns thrown errors into
 * JSON. A handler returns its JSON text and sets a status only when it is not 200. The data lives
 * in the provider, the exchange log and the fault plan, and the change tag is made from all three.
 */
#include "admin/admin_api.h"

#include "admin/json.h"
#include "admin/page_files.h"
#include "admin/repeat_command.h"
#include "provider/account_settings.h"
#include "time/date_time_text.h"
#include "util/secret_compare.h"
#include "util/text.h"

#include <limits>
#include <sstream>

namespace tavrik::sandbox {
namespace {

constexpr const char* jsonType = "application/json; charset=utf-8";

// A request the API refuses, with its HTTP status.
struct ApiError {
    // Thrown from the helpers and handlers below and caught in answerAuthorized, which sends this
    // status and wraps the message in an "error" member.
    int status;
    std::string message;
};

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + jsonString(items[i]);
    return out + "]";
}

// The password is not among the members written. Forbidden hours that are not set become null, and
// changeSettings accepts the same null to clear them.
std::string jsonOf(const Account& account) {
    std::ostringstream out;
    out << "{\"username\":" << jsonString(account.username) << ",\"credit\":" << account.credit
        << ",\"discountCredit\":" << account.discountCredit
        << ",\"panelExpireDate\":" << jsonString(account.panelExpireDate)
        << ",\"senderNumbers\":" << jsonList(account.senderNumbers)
        << ",\"disabledSenderNumbers\":" << jsonList(account.disabledSenderNumbers)
        << ",\"panelBlocked\":" << (account.panelBlocked ? "true" : "false")
        << ",\"siteUpdating\":" << (account.siteUpdating ? "true" : "false") << ",\"forbiddenHours\":"
        << (account.forbiddenHours ? jsonString(formatForbiddenHours(*account.forbiddenHours)) : "null") << "}";
    return out.str();
}

// The recipient is shown with a 0 put before the stored number. The charge is the number of parts,
// so a message of 3 parts shows a charge of 3. A message sent without an id of the caller's own
// has null as "yourId".
std::string jsonOf(const SentOverview& sent) {
    const SentMessage& m = sent.message;
    std::ostringstream out;
    out << "{\"tavId\":" << m.tavId << ",\"owner\":" << jsonString(m.owner)
        << ",\"recipient\":" << jsonString("0" + m.recipient) << ",\"text\":" << jsonString(m.text)
        << ",\"parts\":" << m.parts << ",\"charge\":" << m.parts
        << ",\"sendAt\":" << jsonString(formatLocalDateTime(m.sendAt))
        << ",\"state\":" << jsonString(literalName(sent.state))
        << ",\"yourId\":" << (m.yourId ? std::to_string(*m.yourId) : "null") << "}";
    return out.str();
}

// The sender's number is kept as an integer but written as a string, the form in which addIncoming
// expects it back. Whether the message was visited belongs to the inbox entry, not to the message.
std::string jsonOf(const InboxEntry& entry) {
    const ReceivedSms& sms = entry.sms;
    std::ostringstream out;
    out << "{\"id\":" << sms.id << ",\"message\":" << jsonString(sms.message)
        << ",\"senderNumber\":" << jsonString(std::to_string(sms.senderNumber))
        << ",\"receiveNumber\":" << jsonString(sms.receiveNumber)
        << ",\"receiveDate\":" << jsonString(formatLocalDateTime(sms.receiveDate))
        << ",\"isRelayed\":" << (sms.isRelayed ? "true" : "false")
        << ",\"visited\":" << (entry.visited ? "true" : "false") << "}";
    return out.str();
}

// Results and errors both leave through here, so neither is kept in a cache. Only the 304 answer,
// which has no body, sets its header itself.
void reply(HttpResponse& response, int status, const std::string& json) {
    response.status = status;
    response.setHeader("Cache-Control", "no-store");
    response.setContent(json, jsonType);
}

// The request's JSON object; the body must say it is JSON.
std::map<std::string, JsonValue> bodyOf(const HttpRequest& request) {
    const std::string type = request.header("Content-Type");
    // Only the start is compared, so "application/json; charset=utf-8" passes too. The comparison
    // minds the case.
    if (type.rfind("application/json", 0) != 0) throw ApiError{415, "the body must be application/json"};
    try {
        return readFlatJsonObject(request.body);
    } catch (const std::invalid_argument& error) {
        // The reader's own message goes to the caller, since it says what is wrong with the text.
        throw ApiError{400, error.what()};
    }
}

// An absent member and one that is null both give no value; a caller that must tell them apart has
// to look into the body itself, as changeSettings does. Nothing is converted: "5" in quotes is not
// taken where a whole number is asked for, but refused with 400.
template <typename T> std::optional<T> member(const std::map<std::string, JsonValue>& body, const std::string& name) {
    const auto found = body.find(name);
    if (found == body.end() || std::holds_alternative<std::nullptr_t>(found->second)) return std::nullopt;
    if (const T* value = std::get_if<T>(&found->second)) return *value;
    throw ApiError{400, "the member \"" + name + "\" has the wrong type"};
}

// Refusing unknown names keeps a misspelt member from being dropped silently: {"credits":5} sent
// to changeCredit answers 400 instead of reporting success with nothing changed.
void onlyMembers(const std::map<std::string, JsonValue>& body, std::initializer_list<std::string_view> known) {
    for (const auto& [name, value] : body) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw ApiError{400, "unknown member \"" + name + "\""};
    }
}

// Credits are stored in 32 bits, so the range is checked on the 64-bit value before the cast:
// 2147483648 is refused and does not wrap to a negative credit.
std::int32_t amountOf(std::int64_t value, const char* what) {
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        throw ApiError{400, std::string(what) + " must be from 0 to 2147483647"};
    return static_cast<std::int32_t>(value);
}

// Blanks around an item are trimmed and empty items dropped, so " 1000, ,2000," gives "1000" and
// "2000". Duplicates stay. An empty text gives an empty list, which changeSettings uses to clear
// the disabled numbers.
std::vector<std::string> numberList(const std::string& text) {
    std::vector<std::string> numbers;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const auto item = trimBlanks(rest.substr(0, comma));
        if (!item.empty()) numbers.emplace_back(item);
        // Must come before the next line: without a comma the position is npos, npos + 1 is 0,
        // nothing would be removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return numbers;
}

// Null tells the caller that no further page follows.
std::string jsonCursor(const std::optional<std::int64_t>& next) { return next ? std::to_string(*next) : "null"; }

// A query parameter that must be a whole number within the bounds.
std::optional<std::int64_t> numberParam(const HttpRequest& request, const char* name, std::int64_t low,
                                        std::int64_t high) {
    if (!request.hasParam(name)) return std::nullopt;
    const auto value = parseInt64(request.param(name));
    // The bounds themselves are allowed, and the message names the parameter with both of them.
    if (!value || *value < low || *value > high)
        throw ApiError{400, std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high)};
    return value;
}

std::optional<TimePoint> timeParam(const HttpRequest& request, const char* name) {
    // An empty value counts as no bound, so a search form may send its blank time fields along.
    if (!request.hasParam(name) || request.param(name).empty()) return std::nullopt;
    try {
        return parseDateTime(request.param(name));
    } catch (const std::invalid_argument&) {
        throw ApiError{400, std::string(name) + " must be a date-time text, e.g. 2024-05-01T14:03:07+03:30"};
    }
}

// The search and page a list call asks for: limit, before (the cursor),
// account, number, state, text, from and to.
MessageQuery queryOf(const HttpRequest& request) {
    // Shared by the message lists and the list of exchanges. Wrong values are refused here, before
    // a search starts.
    MessageQuery query;
    // The lower bound of 1 makes the cast to an unsigned size hold. Without a limit the default
    // page size applies.
    query.limit = static_cast<std::size_t>(
        numberParam(request, "limit", 1, static_cast<std::int64_t>(mostPageItems)).value_or(defaultPageItems));
    // The whole 64-bit range is allowed because ids may be negative, as the route patterns in
    // mount show.
    query.before = numberParam(request, "before", std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max());
    // Stays unset for an empty value, so that a blank field searches every account and not one
    // with an empty name.
    if (request.hasParam("account") && !request.param("account").empty()) query.account = request.param("account");
    query.number = request.param("number");
    query.text = request.param("text");
    if (request.hasParam("state") && !request.param("state").empty()) {
        query.state = parseSmsStatus(request.param("state"));
        // A misspelt state is refused, where an empty list would look like a search without
        // matches.
        if (!query.state) throw ApiError{400, "state must be a delivery state's name, e.g. InQueue"};
    }
    query.from = timeParam(request, "from");
    query.to = timeParam(request, "to");
    return query;
}

std::string jsonOf(const Exchange& x) {
    std::ostringstream out;
    out << "{\"id\":" << x.id << ",\"at\":" << jsonString(formatLocalDateTime(x.at))
        << ",\"operation\":" << jsonString(x.operation) << ",\"account\":" << jsonString(x.account)
        << ",\"status\":" << x.status << ",\"outcome\":" << jsonString(x.outcome)
        << ",\"refused\":" << (x.refused ? "true" : "false") << ",\"fault\":" << jsonString(x.injectedFault)
        << ",\"tavIds\":[";
    for (std::size_t i = 0; i < x.tavIds.size(); ++i) out << (i ? "," : "") << x.tavIds[i];
    // exchangeJson cuts off the last character to add members, so the object's closing brace must
    // stay the end of this text.
    out << "]}";
    return out.str();
}

// "remaining" is null for a rule armed by share, which has no count to run down, and "account" is
// null for a rule that names none.
std::string jsonOf(const FaultRule& rule) {
    std::ostringstream out;
    out << "{\"id\":" << rule.id << ",\"account\":" << (rule.account ? jsonString(*rule.account) : "null")
        << ",\"kind\":" << jsonString(faultKindName(rule.kind))
        << ",\"remaining\":" << (rule.remaining ? std::to_string(*rule.remaining) : "null")
        << ",\"sharePercent\":" << rule.sharePercent << ",\"durationMs\":" << rule.duration.count()
        << ",\"verdict\":" << jsonString(literalName(rule.verdict)) << ",\"touched\":" << rule.touched << "}";
    return out.str();
}

// The route patterns limit the characters of an id but not its length. A number too long for 64
// bits cannot name an item, so it answers 404 like any other unknown id.
std::int64_t idOf(const std::string& text) {
    const auto id = parseInt64(text);
    if (!id) throw ApiError{404, "there is no such item"};
    return *id;
}

}  // namespace

AdminApi::AdminApi(SmsProvider& provider, std::string token, ExchangeLog& exchanges, FaultPlan& faults)
        : provider_(provider), token_(std::move(token)), exchanges_(exchanges), faults_(faults) {}

// Takes the whole Authorization header. The scheme's name is read in any case, so "bearer abc"
// works, and blanks around the token are ignored.
bool AdminApi::authorized(const std::string& header) const {
    constexpr std::string_view scheme = "Bearer ";
    // The length is checked first: a header of just the scheme, or shorter, holds no token and is
    // refused at once.
    if (header.size() <= scheme.size() || !equalsIgnoringAsciiCase(header.substr(0, scheme.size()), scheme))
        return false;
    return sameSecret(trimBlanks(std::string_view(header).substr(scheme.size())), token_);
}

void AdminApi::mount(Router& server) {
    const auto page = [](const std::string& name) {
        // The name is captured by copy because the handler is called long after this function has
        // returned.
        return [name](const HttpRequest&, HttpResponse& response) { servePage(name, response); };
    };
    server.get("/", page("index.html"));
    server.get(operatorPagePath, page("index.html"));
    server.get(Router::literal(std::string(operatorPagePath) + "page.css"), page("page.css"));
    server.get(Router::literal(std::string(operatorPagePath) + "page.js"), page("page.js"));

    // Wraps a member function so that no API route can be mounted here without the token check.
    // The handlers keep this pointer, so the object must outlive the router and stay where it is.
    const auto api = [this](Route route) {
        return [this, route](const HttpRequest& request, HttpResponse& response) {
            answerAuthorized(route, request, response);
        };
    };
    const std::string base = adminApiPath;
    // The account's name is the first captured group in these paths. An id behind it is therefore
    // the second, while in the paths without an account it is the first.
    const std::string account = base + "accounts/([^/]+)/";
    server.get(base + "accounts", api(&AdminApi::listAccounts));
    server.get(base + "sent", api(&AdminApi::listSent));
    server.get(account + "inbox", api(&AdminApi::listInbox));
    server.post(account + "inbox", api(&AdminApi::addIncoming));
    server.del(account + "inbox/(-?[0-9]+)", api(&AdminApi::deleteReceived));
    server.del(base + "sent/(-?[0-9]+)", api(&AdminApi::deleteSent));
    server.post(base + "reset", api(&AdminApi::resetMessages));
    server.get(base + "changes", api(&AdminApi::showChanges));
    server.get(base + "sent/(-?[0-9]+)", api(&AdminApi::showSent));
    server.post(base + "sent/(-?[0-9]+)/state", api(&AdminApi::setSentState));
    server.get(base + "exchanges", api(&AdminApi::listExchanges));
    server.get(base + "exchanges/(-?[0-9]+)", api(&AdminApi::showExchange));
    server.get(base + "faults", api(&AdminApi::listFaults));
    server.post(base + "faults", api(&AdminApi::armFault));
    server.del(base + "faults/(-?[0-9]+)", api(&AdminApi::disarmFault));
    server.del(base + "faults", api(&AdminApi::disarmFaults));
    server.post(account + "credit", api(&AdminApi::changeCredit));
    server.post(account + "settings", api(&AdminApi::changeSettings));
}

// The name must be one that pageFile knows, as its result is used directly. mount passes only
// index.html, page.css and page.js.
void AdminApi::servePage(const std::string& name, HttpResponse& response) {
    const PageFile* file = pageFile(name);
    // Under this policy the browser loads scripts, styles and images from the page's own origin
    // only and runs no inline code, so script and style have to stay in page.js and page.css.
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                       "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setContent(std::string(file->content), std::string(file->contentType));
}

// Every API route: the token checked first, errors answered as JSON.
void AdminApi::answerAuthorized(Route route, const HttpRequest& request, HttpResponse& response) {
    try {
        // Comes before the tag and the handler, so a caller without the token learns nothing about
        // the state, not even whether it changed.
        if (!authorized(request.header("Authorization"))) {
            response.setHeader("WWW-Authenticate", "Bearer");
            throw ApiError{401, "the admin token is missing or wrong"};
        }
        // A reading answers 304 while nothing changed since the tag the
        // caller holds, so that a page polling often moves only news.
        const std::string tag = "\"" + changeTag() + "\"";
        // Posts and deletions are not answered from the tag, since they must run each time.
        if (request.method == "GET") {
            response.setHeader("ETag", tag);
            // Compares with one tag, character by character. A header that lists several tags, or
            // marks one as weak, does not match and gets the full answer.
            if (request.header("If-None-Match") == tag) {
                response.status = 304;
                response.setHeader("Cache-Control", "no-store");
                return;
            }
        }
        const std::string json = (this->*route)(request, response);
        // -1 means that nobody has set a status yet, so the answer is 200. The 201 that
        // addIncoming and armFault set is kept.
        reply(response, response.status == -1 ? 200 : response.status, json);
    } catch (const ApiError& error) {
        reply(response, error.status, "{\"error\":" + jsonString(error.message) + "}");
    } catch (const UnknownAccount& error) {
        reply(response, 404, "{\"error\":" + jsonString(error.what()) + "}");
    } catch (const std::invalid_argument& error) {
        // Reached by arguments that the layers below refuse. Exceptions of other types are not
        // caught here and go on to the router.
        reply(response, 400, "{\"error\":" + jsonString(error.what()) + "}");
    }
}

std::string AdminApi::listAccounts(const HttpRequest&, HttpResponse&) {
    std::string out = "{\"accounts\":[";
    const auto accounts = provider_.accountsOverview();
    for (std::size_t i = 0; i < accounts.size(); ++i) out += (i ? "," : "") + jsonOf(accounts[i]);
    return out + "]}";
}

std::string AdminApi::listSent(const HttpRequest& request, HttpResponse&) {
    // The caller passes the page's "next" back as "before" to get the following page.
    const SentPage page = provider_.findSent(queryOf(request));
    std::string out = "{\"sent\":[";
    for (std::size_t i = 0; i < page.items.size(); ++i) out += (i ? "," : "") + jsonOf(page.items[i]);
    return out + "],\"total\":" + std::to_string(page.total) + ",\"next\":" + jsonCursor(page.next) + "}";
}

std::string AdminApi::listInbox(const HttpRequest& request, HttpResponse&) {
    MessageQuery query = queryOf(request);
    // Set after queryOf, so the account in the path wins over an "account" parameter in the query.
    query.account = request.matches[1];
    const InboxPage page = provider_.findReceived(query);
    std::string out = "{\"inbox\":[";
    for (std::size_t i = 0; i < page.items.size(); ++i) out += (i ? "," : "") + jsonOf(page.items[i]);
    return out + "],\"total\":" + std::to_string(page.total) + ",\"next\":" + jsonCursor(page.next) + "}";
}

// One message from "message", or one per non-empty line of "lines".
std::string AdminApi::addIncoming(const HttpRequest& request, HttpResponse& response) {
    const auto body = bodyOf(request);
    onlyMembers(body, {"senderNumber", "message", "lines", "receiveNumber"});
    const auto from = parseInt64(member<std::string>(body, "senderNumber").value_or(""));
    // A missing number is read as an empty text and refused here with the same message. Zero and
    // negative numbers are refused too.
    if (!from || *from <= 0) throw ApiError{400, "senderNumber must be a number, e.g. \"989121234567\""};
    const auto message = member<std::string>(body, "message");
    const auto lines = member<std::string>(body, "lines");
    // With neither of the two the request still goes through and adds one message with an empty
    // text, whereas "lines" without any text is refused.
    if (message && lines) throw ApiError{400, "give \"message\" or \"lines\", not both"};
    std::vector<std::string> texts;
    if (lines) {
        std::string_view rest = *lines;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // Drops the CR of a CR LF break, so that texts pasted from either kind of system come
            // out alike.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Trimming only decides whether the line counts; the text is stored with its blanks.
            // "a\r\n\r\n b" gives the two messages "a" and " b".
            if (!trimBlanks(line).empty()) texts.emplace_back(line);
            // Ends the loop at the last line, for the same reason as in numberList: npos + 1 would
            // remove nothing.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        if (texts.empty()) throw ApiError{400, "\"lines\" holds no text"};
    } else {
        texts.push_back(message.value_or(""));
    }
    const auto added = provider_.addIncoming(request.matches[1], *from, texts,
                                             member<std::string>(body, "receiveNumber").value_or(""));
    response.status = 201;
    // The shape follows the member used, not the number of messages: "message" gives the bare
    // object, and "lines" a list even for a single line. A message just added is reported as not
    // visited.
    if (!lines) return jsonOf(InboxEntry{added.front(), false});
    std::string out = "{\"added\":[";
    for (std::size_t i = 0; i < added.size(); ++i) out += (i ? "," : "") + jsonOf(InboxEntry{added[i], false});
    return out + "]}";
}

std::string AdminApi::deleteSent(const HttpRequest& request, HttpResponse&) {
    const auto id = parseInt64(request.matches[1]);
    if (!id || !provider_.deleteSent(*id)) throw ApiError{404, "there is no such sent message"};
    return "{\"deleted\":true}";
}

std::string AdminApi::deleteReceived(const HttpRequest& request, HttpResponse&) {
    const auto id = parseInt64(request.matches[2]);
    // Inbox ids have 32 bits, so the range is checked before the cast. Otherwise 4294967297 would
    // turn into 1 and delete another message.
    if (!id || *id < std::numeric_limits<std::int32_t>::min() || *id > std::numeric_limits<std::int32_t>::max() ||
        !provider_.deleteReceived(request.matches[1], static_cast<std::int32_t>(*id)))
        throw ApiError{404, "there is no such inbox message"};
    return "{\"deleted\":true}";
}

// {"account": NAME} clears one account's messages, {} every account's and
// the request list.
std::string AdminApi::resetMessages(const HttpRequest& request, HttpResponse&) {
    const auto body = bodyOf(request);
    onlyMembers(body, {"account"});
    const auto account = member<std::string>(body, "account");
    // Without a name the empty optional stands for all accounts. {"account":null} means the same
    // as {}, because member treats null as absent, so it clears everything as well.
    provider_.clearMessages(account);
    // The request list is shared by the accounts, so clearing a single one leaves it alone.
    if (!account) exchanges_.clear();
    return "{\"reset\":true}";
}

// The provider's state, the request list and the armed faults together.
std::string AdminApi::changeTag() const {
    // A change in any of the three parts gives another text, and the dashes keep neighbouring
    // numbers apart: 1 and 12 do not read like 11 and 2. Whatever else a reading comes to show
    // must be counted in here, or pollers would keep getting 304.
    return provider_.changeTag() + "-" + std::to_string(exchanges_.version()) + "-" + std::to_string(faults_.version());
}

std::string AdminApi::exchangeJson(const Exchange& x) const {
    std::string out = jsonOf(x);
    // Takes off the closing brace so that the request, the response, the fields and the command
    // join the same object. The brace is put back at the end.
    out.pop_back();
    out += ",\"request\":" + jsonString(x.request) + ",\"response\":" + jsonString(x.response) + ",\"fields\":[";
    // Fields are written as pairs in a list, not as an object, which keeps their order and lets a
    // name occur twice.
    for (std::size_t i = 0; i < x.fields.size(); ++i)
        out += (i ? ",[" : "[") + jsonString(x.fields[i].first) + "," + jsonString(x.fields[i].second) + "]";
    return out + "],\"command\":" + jsonString(repeatCommand(x.operation, x.fields, serviceAddress_)) + "}";
}

std::string AdminApi::showSent(const HttpRequest& request, HttpResponse&) {
    const std::int64_t id = idOf(request.matches[1]);
    const auto detail = provider_.sentDetail(id);
    if (!detail) throw ApiError{404, "there is no such sent message"};
    std::string out = "{\"message\":" + jsonOf(detail->overview) + ",\"history\":[";
    for (std::size_t i = 0; i < detail->history.size(); ++i) {
        const StateStep& step = detail->history[i];
        // The std::string is needed to start the sum, since two plain literals cannot be added.
        out += std::string(i ? "," : "") + "{\"state\":" + jsonString(literalName(step.state)) +
               ",\"at\":" + jsonString(formatLocalDateTime(step.at)) +
               ",\"by\":" + (step.byOperator ? "\"the operator\"" : "null") + "}";
    }
    // The message and its request are kept in different places, so the log may have no entry for
    // it, for instance after a reset. The member is then null and the answer still succeeds.
    const auto exchange = exchanges_.findBySentId(id);
    return out + "],\"exchange\":" + (exchange ? exchangeJson(*exchange) : "null") + "}";
}

std::string AdminApi::setSentState(const HttpRequest& request, HttpResponse&) {
    const auto body = bodyOf(request);
    onlyMembers(body, {"state"});
    const auto state = parseSmsStatus(member<std::string>(body, "state").value_or(""));
    // The state is checked before the id, so a request with both wrong answers 400, not 404.
    if (!state) throw ApiError{400, "state must be a delivery state's name, e.g. Sent"};
    const auto changed = provider_.setSentState(idOf(request.matches[1]), *state);
    if (!changed) throw ApiError{404, "there is no such sent message"};
    return jsonOf(*changed);
}

// Searched by account, outcome (verdict), refused=1, text within the
// request or its outcome, and time.
std::string AdminApi::listExchanges(const HttpRequest& request, HttpResponse&) {
    const MessageQuery query = queryOf(request);
    const std::string verdict = request.param("verdict");
    const bool refusedOnly = request.param("refused") == "1" || request.param("refused") == "true";
    std::size_t total = 0;
    std::vector<std::string> items;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> next;
    // Returns true on every path, so the visit runs through the whole log even when the page is
    // full: the total needs each match. The paging relies on entries coming with falling ids.
    exchanges_.visit([&](const Exchange& x) {
        if (query.account && x.account != *query.account) return true;
        if (!verdict.empty() && x.outcome != verdict) return true;
        if (refusedOnly && !x.refused) return true;
        if (!textMatches(x.request, query.text) && !textMatches(x.outcome, query.text)) return true;
        if (!inTimeRange(x.at, query)) return true;
        // Counted before the cursor is looked at, so the total stays the same from page to page.
        ++total;
        if (query.before && x.id >= *query.before) return true;
        if (items.size() < query.limit) {
            items.push_back(jsonOf(x));
            last = x.id;
        } else if (!next) {
            // Set only once a match beyond the full page turns up. With a limit of 2 and matches
            // 9, 7 and 5 the page holds 9 and 7 and "next" is 7; asking before 7 then gives 5 and
            // a null "next".
            next = last;
        }
        return true;
    });
    std::string out = "{\"exchanges\":[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "],\"total\":" + std::to_string(total) + ",\"next\":" + jsonCursor(next) + "}";
}

std::string AdminApi::showExchange(const HttpRequest& request, HttpResponse&) {
    const auto exchange = exchanges_.find(idOf(request.matches[1]));
    if (!exchange) throw ApiError{404, "there is no such request in the log"};
    return exchangeJson(*exchange);
}

std::string AdminApi::listFaults(const HttpRequest&, HttpResponse&) {
    std::string out = "{\"faults\":[";
    const auto rules = faults_.rules();
    for (std::size_t i = 0; i < rules.size(); ++i) out += (i ? "," : "") + jsonOf(rules[i]);
    return out + "]}";
}

// {"kind", "account"?, "count"? or "sharePercent"?, "durationMs"?, "verdict"?}
std::string AdminApi::armFault(const HttpRequest& request, HttpResponse& response) {
    const auto body = bodyOf(request);
    onlyMembers(body, {"kind", "account", "count", "sharePercent", "durationMs", "verdict"});
    FaultRule rule;
    const auto kind = parseFaultKind(member<std::string>(body, "kind").value_or(""));
    if (!kind)
        throw ApiError{400, "kind must be one of Delay, Drip, DropAnswer, Status500, Status503, MalformedXml, Verdict"};
    rule.kind = *kind;
    rule.account = member<std::string>(body, "account");
    // Checked on arming, so a misspelt name answers 404 at once instead of leaving a rule behind
    // that names nobody.
    if (rule.account) {
        const auto accounts = provider_.accountsOverview();
        if (std::none_of(accounts.begin(), accounts.end(),
                         [&](const Account& a) { return a.username == *rule.account; }))
            throw UnknownAccount();
    }
    const auto count = member<std::int64_t>(body, "count");
    const auto share = member<std::int64_t>(body, "sharePercent");
    if (count && share) throw ApiError{400, "give \"count\" or \"sharePercent\", not both"};
    if (count && (*count < 1 || *count > 1000000)) throw ApiError{400, "count must be from 1 to 1000000"};
    if (share && (*share < 1 || *share > 100)) throw ApiError{400, "sharePercent must be from 1 to 100"};
    // With the check for both above, exactly one of the two is left from here on.
    if (!count && !share) throw ApiError{400, "give \"count\" (the next N requests) or \"sharePercent\""};
    // A count of 3 gives 3 remaining at 100 percent, so the next three requests are meant. A share
    // of 25 leaves "remaining" unset, so the rule has no end of its own.
    rule.remaining = count;
    rule.sharePercent = share ? static_cast<int>(*share) : 100;
    const auto duration = member<std::int64_t>(body, "durationMs");
    // A duration is required for these two kinds, with 0 allowed, and refused for the others, so
    // that no setting is accepted and then ignored. The verdict below follows the same rule.
    if (rule.kind == FaultKind::Delay || rule.kind == FaultKind::Drip) {
        if (!duration || *duration < 0 || *duration > 600000)
            throw ApiError{400, "durationMs must be from 0 to 600000 for a delay or a drip"};
        rule.duration = std::chrono::milliseconds(*duration);
    } else if (duration) {
        throw ApiError{400, "durationMs belongs to a delay or a drip"};
    }
    const auto verdict = member<std::string>(body, "verdict");
    if (rule.kind == FaultKind::Verdict) {
        const auto parsed = parseSmsReturn(verdict.value_or(""));
        // Successful and Warning both report a message as sent, so they cannot serve as a refusal.
        // A missing verdict is read as an empty name and ends up here as well.
        if (!parsed || *parsed == SmsReturn::Successful || *parsed == SmsReturn::Warning)
            throw ApiError{400, "verdict must be a refusal's name, e.g. UnknownError"};
        rule.verdict = *parsed;
    } else if (verdict) {
        throw ApiError{400, "verdict belongs to a Verdict fault"};
    }
    response.status = 201;
    // Written from what arm returns, not from the local rule, which was given no id here.
    return jsonOf(faults_.arm(rule));
}

std::string AdminApi::disarmFault(const HttpRequest& request, HttpResponse&) {
    if (!faults_.disarm(idOf(request.matches[1]))) throw ApiError{404, "there is no such fault rule"};
    return "{\"disarmed\":true}";
}

std::string AdminApi::disarmFaults(const HttpRequest&, HttpResponse&) {
    // Answers the same when no rule was armed, so the call may be repeated.
    faults_.disarmAll();
    return "{\"disarmed\":true}";
}

std::string AdminApi::showChanges(const HttpRequest&, HttpResponse&) {
    // The tag stands here without the quotes that the ETag header puts around it.
    std::string out = "{\"tag\":" + jsonString(changeTag()) + ",\"unwritable\":[";
    const auto notes = provider_.unwritableValues();
    for (std::size_t i = 0; i < notes.size(); ++i) out += (i ? "," : "") + jsonString(notes[i]);
    return out + "]}";
}

std::string AdminApi::changeCredit(const HttpRequest& request, HttpResponse&) {
    const auto body = bodyOf(request);
    onlyMembers(body, {"set", "add", "discountCredit"});
    const auto set = member<std::int64_t>(body, "set");
    const auto add = member<std::int64_t>(body, "add");
    const auto discount = member<std::int64_t>(body, "discountCredit");
    if (set && add) throw ApiError{400, "give \"set\" or \"add\", not both"};
    // The sum is formed inside the callback from the credit it is handed, not from an earlier
    // reading. "add" may be negative: a credit of 50 with -20 becomes 30, and with -60 it is
    // refused. Members left out keep their values.
    const Account changed = provider_.changeAccount(request.matches[1], [&](Account& a) {
        if (set) a.credit = amountOf(*set, "the credit");
        if (add) a.credit = amountOf(std::int64_t{a.credit} + *add, "the credit");
        if (discount) a.discountCredit = amountOf(*discount, "the discount credit");
    });
    return jsonOf(changed);
}

std::string AdminApi::changeSettings(const HttpRequest& request, HttpResponse&) {
    const auto body = bodyOf(request);
    onlyMembers(body, {"panelBlocked", "siteUpdating", "forbiddenHours", "disabledSenderNumbers"});
    const auto blocked = member<bool>(body, "panelBlocked");
    const auto updating = member<bool>(body, "siteUpdating");
    const auto hoursText = member<std::string>(body, "forbiddenHours");
    // Tells three cases apart: an absent member leaves the hours alone, null or an empty text
    // clears them, and other text sets them. The body is asked directly because member gives no
    // value for absent and for null alike.
    const bool clearHours = body.count("forbiddenHours") && (!hoursText || hoursText->empty());
    std::optional<ForbiddenHours> hours;
    if (hoursText && !hoursText->empty()) {
        // Parsed before the account is touched, so a malformed text is refused with nothing
        // changed.
        hours = parseForbiddenHours(*hoursText);
        if (!hours) throw ApiError{400, "forbiddenHours must be FROM-TO in whole hours, e.g. 22-7"};
    }
    const auto disabled = member<std::string>(body, "disabledSenderNumbers");
    const Account changed = provider_.changeAccount(request.matches[1], [&](Account& a) {
        if (blocked) a.panelBlocked = *blocked;
        if (updating) a.siteUpdating = *updating;
        if (hours) a.forbiddenHours = hours;
        if (clearHours) a.forbiddenHours.reset();
        // The new list replaces the old one. An empty text clears it, but null leaves it as it is,
        // unlike for the forbidden hours.
        if (disabled) a.disabledSenderNumbers = numberList(*disabled);
    });
    return jsonOf(changed);
}

}  // namespace tavrik::sandbox
