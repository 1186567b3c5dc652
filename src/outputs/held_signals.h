#pragma once

#include <csignal>

namespace lorvenk::outputs {

// Holds back the signals that end a run by default from the keyboard, the terminal, a timer or
// a supervisor (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2) while files are
// changed in a step that must not stop half-way; a signal that arrives meanwhile acts as soon
// as they are released. Per thread, so that a library caller's other threads keep their own
// mask.
struct held_signals {
    sigset_t before;
};

void hold_signals(held_signals& held);
void release_signals(const held_signals& held);

} // namespace lorvenk::outputs
