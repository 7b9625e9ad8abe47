// The text tavrik writes after "tavrik: " for an error: the message the
// window's error box would show, with the password taken out.
#pragma once

#include <exception>
#include <string>

class Redactor;

// What is known of the call in progress: whether its request was handed to
// the HTTP client, the status line of the last answer that arrived, and how
// the description's fetch failed.
struct CallWatch {
    bool requestSent = false;
    std::string statusLine;
    // How the last fetch of the description failed: its status, or the
    // HTTP client's number when no status came; 0 when it did not fail.
    int descriptionFailure = 0;
};

// Whether the answer was refused for its Content-Type (HTML, plain text)
// while its status was an HTTP error: the status is what failed.
bool underErrorStatus(const std::exception& error, const CallWatch& watch);

// Always one line. A parse error reads "cannot read the answer: REASON (line
// N)" (the description, when it failed before a request was sent in
// description mode), without the source text; an answer refused for its
// Content-Type under an error status names the status.
std::string errorMessage(const std::exception& error, const Redactor& redactor, const CallWatch& watch = {},
                         bool descriptionMode = false);
