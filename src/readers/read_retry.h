#pragma once

#include <cstddef>
#include <cstdio>

namespace lorvenk::readers {

// A read that a signal interrupts (EINTR: a handler installed without SA_RESTART, as Python
// installs its own) is made again, so that a signal never shows as a read error. A caller
// that must hear of such a signal at once (the Python module, for Ctrl-C) sets a check for
// its thread, which every interruption asks. Once it says stop, the thread's reads fail,
// this one and every later one, until another check is set.
struct interruption_check {
    bool (*keep_reading)(void* context); // nullptr: always read again
    void* context;
};

// Sets the calling thread's check and returns the one it replaces.
interruption_check set_interruption_check(interruption_check check);

// To be called when a call failed with EINTR: whether to make it again.
bool retry_interrupted_read();

// std::fread of `len` bytes, made again after every interruption that is retried. Short of
// `len` at the end of the stream, on an error, or once the thread's check said stop; `failed`
// tells the last two from the end.
std::size_t read_stream(std::FILE* file, void* into, std::size_t len, bool& failed);

} // namespace lorvenk::readers
