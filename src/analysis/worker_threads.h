#pragma once

#include <pthread.h>
#include <signal.h>

namespace lorvenk::analysis {

// Starts up to `count` threads, thread t running `work(&starts[t])`, with every signal blocked
// in them: signals go to the calling thread, as without workers. A thread that cannot be
// started leaves its share to the others; returns how many started, the first ones.
template <typename Start>
int start_worker_threads(pthread_t* threads, int count, void* (*work)(void*), Start* starts) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    int started = 0;
    while (started < count &&
           pthread_create(&threads[started], nullptr, work, &starts[started]) == 0) {
        ++started;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

} // namespace lorvenk::analysis
