// Ctrl-C during a batched send: the first SIGINT asks the send to stop once
// the batch in flight has its answer; a second one ends the program at once.
#pragma once

class InterruptWatch {
public:
    InterruptWatch();   // takes over SIGINT
    ~InterruptWatch();  // gives it back
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool requested() const;
};
