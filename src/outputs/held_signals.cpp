#include "outputs/held_signals.h"

#include <pthread.h>

namespace lorvenk::outputs {

void hold_signals(held_signals& held) {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGQUIT);
    sigaddset(&ending, SIGALRM);
    sigaddset(&ending, SIGUSR1);
    sigaddset(&ending, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &ending, &held.before);
}

void release_signals(const held_signals& held) {
    pthread_sigmask(SIG_SETMASK, &held.before, nullptr);
}

} // namespace lorvenk::outputs
