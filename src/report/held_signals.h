#pragma once

#include <csignal>

// Holds back the signals that end a run from the keyboard, the terminal or a supervisor
// (SIGINT, SIGTERM, SIGHUP) while a file is changed in a step that must not stop half-way;
// a signal that arrives meanwhile acts as soon as they are released. Per thread, so that a
// library caller's other threads keep their own mask.
struct held_signals {
    sigset_t before;
};

void hold_signals(held_signals& held);
void release_signals(const held_signals& held);
