// The progress of a batched send on standard error, when that is a terminal:
// one line redrawn after each batch.
#pragma once

#include <cstddef>
#include <ostream>

class ProgressBar {
public:
    ProgressBar(std::ostream& err, bool shown, std::size_t total);
    // `done` recipients of the total have an outcome.
    void update(std::size_t done);
    // Clears the line, so that a message can be written; the next update draws it again.
    void clear();

private:
    std::ostream& err_;
    bool shown_;
    std::size_t total_;
    bool drawn_ = false;
};
