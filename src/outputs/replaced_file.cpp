#include "outputs/replaced_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "outputs/file_identity.h"
#include "outputs/held_signals.h"

namespace lorvenk::outputs {

namespace {

// The temporary files not yet renamed, each path copied here: the cleanup at exit and on a
// signal reads only this storage, which outlives every replaced_file (a caller's may live on
// its stack). A slot is taken and freed with the ending signals held.
constexpr int MAX_REPLACED = 4; // the trace and the picture; a command's file written whole
struct pending_temp {
    char temp[PATH_MAX];
    volatile sig_atomic_t pending;
};
pending_temp registered[MAX_REPLACED];

// Signals that end the process by default; SIGKILL cannot be caught, and SIGPIPE and
// SIGXFSZ are ignored for the whole run.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

void remove_pending() {
    for (pending_temp& slot : registered) {
        if (slot.pending != 0) {
            ::unlink(slot.temp);
            slot.pending = 0;
        }
    }
}

// A free slot for `temp`, or -1 when every slot is taken (the file is then left to its
// owner alone). Called with the ending signals held.
int register_temp(const char* temp) {
    for (int i = 0; i < MAX_REPLACED; ++i) {
        if (registered[i].pending == 0) {
            std::memcpy(registered[i].temp, temp, PATH_MAX);
            registered[i].pending = 1;
            return i;
        }
    }
    return -1;
}

// Frees the file's slot, unless the slot was emptied meanwhile (discard_replacements) and
// taken by another file, whose temporary name differs.
void unregister_temp(replaced_file& file) {
    if (file.slot >= 0 && std::strcmp(registered[file.slot].temp, file.temp) == 0) {
        registered[file.slot].pending = 0;
    }
    file.slot = -1;
}

void remove_pending_and_resend(int sig) {
    remove_pending();
    std::signal(sig, SIG_DFL);
    ::raise(sig); // acts once this handler returns
}

// Once: cleanup at exit and on the ending signals whose action is still the default (an
// ignored signal stays ignored, as the caller asked).
void arm_cleanup() {
    static bool armed = false;
    if (armed) {
        return;
    }
    armed = true;
    std::atexit(remove_pending);
    for (int sig : ENDING_SIGNALS) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction cleanup {};
            cleanup.sa_handler = remove_pending_and_resend;
            sigfillset(&cleanup.sa_mask);
            ::sigaction(sig, &cleanup, nullptr);
        }
    }
}

bool copy_path(char* to, const char* from) {
    return std::snprintf(to, PATH_MAX, "%s", from) < PATH_MAX;
}

// The folder and name the target resolves to: through every symbolic link, so that the
// link stays and the file it names is replaced.
bool resolve_target(const char* path, char* target, bool& exists, mode_t& mode) {
    struct stat st {};
    exists = ::stat(path, &st) == 0;
    if (exists) {
        mode = st.st_mode & 07777;
        char* real = ::realpath(path, nullptr);
        const bool ok = real != nullptr && copy_path(target, real);
        std::free(real);
        return ok;
    }
    file_identity id;
    char folder[PATH_MAX];
    return identity_of_missing(path, id, folder) &&
           std::snprintf(target, PATH_MAX, "%s/%s", folder, id.name) < PATH_MAX;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

replace_way way_to_replace(const char* path, int fd) {
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        return replace_way::in_place;
    }
    char target[PATH_MAX];
    bool exists = false;
    mode_t mode = 0;
    if (!resolve_target(path, target, exists, mode)) {
        return errno == ENOMEM ? replace_way::unknown : replace_way::in_place;
    }
    char* slash = std::strrchr(target, '/');
    if (slash == nullptr) {
        return replace_way::in_place;
    }
    *slash = '\0';
    const char* folder = slash == target ? "/" : target;
    return ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? replace_way::whole
                                                                       : replace_way::in_place;
}

std::FILE* open_replacement(replaced_file& file, const char* path) {
    file = replaced_file{};
    file.slot = -1;
    bool exists = false;
    mode_t mode = 0;
    if (!resolve_target(path, file.target, exists, mode)) {
        return nullptr;
    }
    const char* slash = std::strrchr(file.target, '/');
    const int folder_len = static_cast<int>(slash - file.target);
    // ".<name>.XXXXXX" in the same folder, the name shortened to keep within NAME_MAX.
    const int name_room = NAME_MAX - 8;
    if (std::snprintf(file.temp, PATH_MAX, "%.*s/.%.*s.XXXXXX", folder_len, file.target, name_room,
                      slash + 1) >= PATH_MAX) {
        return nullptr;
    }
    held_signals held;
    hold_signals(held);
    const int fd = ::mkostemp(file.temp, O_CLOEXEC);
    if (fd >= 0) {
        file.pending = true;
        arm_cleanup();
        file.slot = register_temp(file.temp);
    }
    release_signals(held);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = nullptr;
    if (::fchmod(fd, exists ? mode : new_file_mode()) != 0 ||
        (stream = ::fdopen(fd, "w")) == nullptr) {
        ::close(fd);
        hold_signals(held);
        ::unlink(file.temp);
        file.pending = false;
        unregister_temp(file);
        release_signals(held);
        return nullptr;
    }
    return stream;
}

bool commit_replacement(replaced_file& file) {
    if (!file.pending) {
        return true;
    }
    held_signals held;
    hold_signals(held);
    const bool renamed = ::rename(file.temp, file.target) == 0;
    if (!renamed) {
        ::unlink(file.temp);
    }
    file.pending = false;
    unregister_temp(file);
    release_signals(held);
    return renamed;
}

void discard_replacements() {
    held_signals held;
    hold_signals(held);
    remove_pending();
    release_signals(held);
}

} // namespace lorvenk::outputs
