/*
 * Keeps one flag and one saved action for the whole process, so only one InterruptWatch may live
 * at a time: a second would overwrite the action the first has to give back.
 */
#include "interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
struct sigaction previousAction {};

void onInterrupt(int) {
    stopRequested = 1;
    // The next Ctrl-C gets the default action: the program ends.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
}

}  // namespace

InterruptWatch::InterruptWatch() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // A system call cut short by the signal is restarted where the system allows it, so the batch
    // in flight can go on.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousAction);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &previousAction, nullptr); }

bool InterruptWatch::requested() const { return stopRequested != 0; }
