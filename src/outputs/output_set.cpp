#include "outputs/output_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "outputs/undoable_write.h"
#include "readers/read_at.h"

using namespace lorvenk::readers;

namespace lorvenk::outputs {

namespace {

double seconds_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void pause_for(double seconds) {
    const auto whole = static_cast<time_t>(seconds);
    timespec t{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

enum class lock_outcome { locked, no_locks, timed_out };

// Tries `operation` (LOCK_EX or LOCK_SH) until `deadline` on the monotonic clock, at first
// every millisecond, then less often, up to every 10 ms. Waiting is not a step that must not
// stop: an ending signal ends it.
lock_outcome wait_for_lock(int fd, int operation, double deadline) {
    double pause = 0.001;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return lock_outcome::locked;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return lock_outcome::no_locks;
        }
        const double left = deadline - seconds_now();
        if (left <= 0.0) {
            return lock_outcome::timed_out;
        }
        pause_for(std::min(pause, left));
        pause = std::min(pause * 2.0, 0.010);
    }
}

} // namespace

void add_appended_output(output_set& set, int fd, const std::string* text,
                         const std::string* header, bool header_required) {
    if (set.count < MAX_APPENDED) {
        set.out[set.count] =
            appended_output{fd, text, header, header_required, false, file_mark{false, 0}, false};
        set.count = set.count + 1;
    }
}

set_result lock_output_set(output_set& set, double timeout_s) {
    struct keyed {
        dev_t dev;
        ino_t ino;
        int index;
    };
    auto before = [](const keyed& a, const keyed& b) {
        return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    };
    keyed order[MAX_APPENDED];
    for (int i = 0; i < set.count; ++i) { // sorted as they come: three at most
        struct stat st {};
        ::fstat(set.out[i].fd, &st);
        keyed k{st.st_dev, st.st_ino, i};
        int at = i;
        for (; at > 0 && before(k, order[at - 1]); --at) {
            order[at] = order[at - 1];
        }
        order[at] = k;
    }
    const double deadline = seconds_now() + timeout_s;
    for (int k = 0; k < set.count; ++k) {
        appended_output& o = set.out[order[k].index];
        const lock_outcome got = wait_for_lock(o.fd, LOCK_EX, deadline);
        if (got == lock_outcome::timed_out) {
            return {set_status::locked_elsewhere, order[k].index};
        }
        o.locked = got == lock_outcome::locked;
    }
    return {set_status::done, -1};
}

set_result append_output_set(output_set& set) {
    hold_signals(set.held);
    set.holding = true;
    bool with_header[MAX_APPENDED] = {};
    for (int i = 0; i < set.count; ++i) {
        appended_output& o = set.out[i];
        // Only under the lock: without it another run may append after the size is taken.
        o.before = mark_file(o.fd);
        o.before.sized = o.before.sized && o.locked;
        if (o.header != nullptr) {
            const header_check found = check_header(o.fd, *o.header);
            if (found == header_check::differs && o.header_required) {
                return {set_status::other_header, i};
            }
            with_header[i] = found == header_check::empty;
        }
    }
    for (int i = 0; i < set.count; ++i) {
        appended_output& o = set.out[i];
        o.appended = true; // part of it may be there if the write fails
        if (!write_all(o.fd, with_header[i] ? o.header : nullptr, *o.text)) {
            take_back_output_set(set);
            return {set_status::write_failed, i};
        }
    }
    return {set_status::done, -1};
}

void take_back_output_set(output_set& set) {
    for (int i = 0; i < set.count; ++i) {
        appended_output& o = set.out[i];
        if (o.appended) {
            cut_back(o.fd, o.before);
        }
        o.appended = false;
    }
}

void release_output_set(output_set& set) {
    for (int i = 0; i < set.count; ++i) {
        if (set.out[i].locked) {
            ::flock(set.out[i].fd, LOCK_UN);
            set.out[i].locked = false;
        }
    }
    if (set.holding) {
        release_signals(set.held);
        set.holding = false;
    }
}

header_check check_header(int fd, const std::string& header) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return header_check::unreadable;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        return header_check::empty;
    }
    int reader = fd;
    char buf[512];
    if (::pread(fd, buf, 1, 0) < 0) { // opened for writing only
        char own[64];
        std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
        reader = ::open(own, O_RDONLY | O_CLOEXEC);
        if (reader < 0) {
            return header_check::unreadable;
        }
    }
    header_check found = header_check::matches;
    for (std::size_t at = 0; at < header.size() && found == header_check::matches;) {
        const std::size_t want = std::min(sizeof buf, header.size() - at);
        if (read_at(reader, buf, want, static_cast<off_t>(at)) != want ||
            std::memcmp(buf, header.data() + at, want) != 0) {
            found = header_check::differs;
        }
        at += want;
    }
    if (reader != fd) {
        ::close(reader);
    }
    return found;
}

set_status check_header_now(int fd, const std::string& header, double timeout_s) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return set_status::done; // nothing to check yet; the append checks again
    }
    const lock_outcome got = wait_for_lock(fd, LOCK_SH, seconds_now() + timeout_s);
    if (got == lock_outcome::timed_out) {
        return set_status::locked_elsewhere;
    }
    const header_check found = check_header(fd, header);
    if (got == lock_outcome::locked) {
        ::flock(fd, LOCK_UN);
    }
    return found == header_check::differs ? set_status::other_header : set_status::done;
}

} // namespace lorvenk::outputs
