/*
 * Turns the invoker's callbacks into trace output, each piece of it passed through the Redactor
 * before it reaches the stream. The two watch functions only install hooks; the work happens
 * later, during the calls. The hooks hold references to the caller's redactor, status line and
 * CallWatch and a pointer to the stream, so these must live as long as the invoker may call them.
 * The status line and the failure number are kept even when there is no trace.
 */
#include "trace.h"

#include "error_report.h"
#include "text_lines.h"
#include "url_user_info.h"

namespace {

constexpr std::string_view kHidden = "***";

void replaceAll(std::string& text, std::string_view what) {
    if (what.empty()) return;
    // The search resumes behind the inserted ***, so a replacement is not searched again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + kHidden.size()))
        text.replace(at, what.size(), kHidden);
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

// The content of each element whose local name is Password, with or without
// a prefix, becomes ***; an empty or self-closed element stays as it is.
void hidePasswordElements(std::string& xml) {
    constexpr std::string_view name = "Password";
    for (std::size_t at = xml.find(name); at != std::string::npos; at = xml.find(name, at + 1)) {
        // The name must end a start tag's name: "<Password" or "<p:Password".
        std::size_t start = at;
        while (start > 0 && isNameChar(xml[start - 1]) && xml[start - 1] != ':') --start;
        // Other name characters directly before the match make it the tail of a longer name, such
        // as OldPassword.
        if (start != at) continue;
        if (start > 0 && xml[start - 1] == ':') {
            --start;
            while (start > 0 && isNameChar(xml[start - 1])) --start;
        }
        // This also turns away end tags: in "</Password>" and "</p:Password>" the character before
        // the name is '/', not '<'.
        if (start == 0 || xml[start - 1] != '<') continue;
        const std::size_t after = at + name.size();
        // A further name character means a longer name, such as PasswordHint.
        if (after >= xml.size() || isNameChar(xml[after])) continue;
        const std::size_t tagEnd = xml.find('>', after);
        if (tagEnd == std::string::npos) return;
        if (xml[tagEnd - 1] == '/') continue;
        const std::size_t close = xml.find("</", tagEnd + 1);
        // A body cut off inside the element has no end tag, so everything after the start tag is
        // hidden.
        if (close == std::string::npos) {
            xml.replace(tagEnd + 1, std::string::npos, kHidden);
            return;
        }
        // In "<Password>demo1</Password>" tagEnd is 9 and close is 15, so the 5 characters from
        // position 10 become ***.
        if (close > tagEnd + 1) xml.replace(tagEnd + 1, close - tagEnd - 1, kHidden);
        at = tagEnd;
    }
}

void writeHead(std::ostream& err, std::string_view head, std::string_view mark) {
    for (std::string_view line : splitLines(head)) {
        err << mark << line << '\n';
    }
}

void writeBody(std::ostream& err, std::string_view body) {
    if (body.empty()) return;
    err << body;
    if (body.back() != '\n') err << '\n';
}

}  // namespace

Redactor::Redactor(std::string password) : password_(std::move(password)) {}

std::string Redactor::text(std::string_view text) const {
    std::string out = withoutUserInfo(text);
    // A very short password would hide ordinary text all over the trace; its
    // element and headers are hidden in any case.
    if (password_.size() >= 4) replaceAll(out, password_);
    return out;
}

std::string Redactor::body(std::string_view body) const {
    std::string out(body);
    // Hides the content whatever it is, which covers a password that XML escaping has changed and
    // that the plain search in text() would not find.
    hidePasswordElements(out);
    return text(out);
}

std::string Redactor::head(std::string_view head) const {
    std::string out;
    for (std::string_view line : splitLines(head)) {
        if (startsWithIgnoringCase(line, "Authorization:") || startsWithIgnoringCase(line, "Proxy-Authorization:")) {
            // Keeps the name and colon only, so the scheme goes too: "Authorization: Basic abc"
            // becomes "Authorization: ***". The CR LF that splitLines took off is put back.
            out += std::string(line.substr(0, line.find(':') + 1)) + " " + std::string(kHidden) + "\r\n";
        } else {
            out += std::string(line) + "\r\n";
        }
    }
    return text(out);
}

void watchExchanges(tavrik::Invoker& invoker, std::string& statusLine, std::ostream* trace, const Redactor& redactor) {
    // Makes the hook for one direction. The hook stores the mark as a view, so the mark must be a
    // literal or other text that outlasts it.
    auto write = [trace, &redactor](std::string_view mark) {
        return [trace, &redactor, mark](std::string_view head, std::string_view body) {
            if (!trace) return;
            writeHead(*trace, redactor.head(head), mark);
            writeBody(*trace, redactor.body(body));
            trace->flush();
        };
    };
    auto received = [&statusLine, write = write("< ")](std::string_view head, std::string_view body) {
        statusLine = std::string(head.substr(0, head.find_first_of("\r\n")));
        write(head, body);
    };
    // Without a trace the request hook is empty, but the answer hook is still installed because it
    // records the status line.
    invoker.setWireHooks(trace ? write("> ") : tavrik::Invoker::WireHook(), received);
}

void watchDescriptionFetches(tavrik::Invoker& invoker, CallWatch& watch, std::ostream* trace, const Redactor& redactor,
                             bool bodies) {
    invoker.setDescriptionHook(
        [&watch, trace, &redactor](const tavrik::DescriptionFetch& fetch) {
            // 0 stands for success; a failure with an HTTP answer gives its status, such as 404,
            // and one without gives failureNumber. Each fetch overwrites the value of the one
            // before.
            watch.descriptionFailure =
                fetch.failure.empty() ? 0 : (fetch.status > 0 ? int(fetch.status) : fetch.failureNumber);
            if (!trace) return;
            std::string line = "* description " + fetch.location + ": ";
            const std::string took = " in " + std::to_string(fetch.took.count()) + " ms";
            if (!fetch.failure.empty()) {
                line += "failed" + took + ": " + fetch.failure;
            } else if (fetch.status == 0) {
                line += std::to_string(fetch.bytes) + " bytes read" + took;
            } else {
                line += std::to_string(fetch.status) + " " + fetch.statusText + ", " + std::to_string(fetch.bytes) +
                        " bytes" + (fetch.fromCache ? " from cache (revalidated)" : "") + took;
            }
            // A line break inside a failure or status text would split the entry, so each becomes
            // a space.
            for (char& c : line)
                if (c == '\r' || c == '\n') c = ' ';
            *trace << redactor.text(line) << '\n' << std::flush;
        },
        bodies);
}
