/*
 * Redraws one terminal line in place; drawn_ lets clear write nothing when no bar is up.
 */
#include "progress_bar.h"

#include <string>

ProgressBar::ProgressBar(std::ostream& err, bool shown, std::size_t total)
        : err_(err), shown_(shown && total > 0), total_(total) {}

void ProgressBar::update(std::size_t done) {
    if (!shown_) return;
    constexpr std::size_t width = 30;
    // Both round down: 45 of 200 gives 6 marks and 22%. A zero total never gets here, since it
    // makes shown_ false.
    const std::size_t filled = done * width / total_;
    const std::size_t percent = done * 100 / total_;
    err_ << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << percent << "% " << done
         << "/" << total_ << " recipients" << std::flush;
    drawn_ = true;
}

void ProgressBar::clear() {
    if (!drawn_) return;
    err_ << "\r\033[K" << std::flush;
    drawn_ = false;
}
