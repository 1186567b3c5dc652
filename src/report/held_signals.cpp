#include "report/held_signals.h"

void hold_signals(held_signals& held) {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, &held.before);
}

void release_signals(const held_signals& held) { sigprocmask(SIG_SETMASK, &held.before, nullptr); }
