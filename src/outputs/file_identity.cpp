#include "outputs/file_identity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvenk::outputs {

namespace {

constexpr int MAX_LINK_HOPS = 40; // as the kernel allows when it resolves a path

// Splits `path` at its last slash into `folder` and the name after it.
bool split_path(const char* path, char* folder, const char*& name) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        name = path;
        return true;
    }
    const std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (len >= PATH_MAX) {
        return false;
    }
    std::memcpy(folder, path, len);
    folder[len] = '\0';
    name = slash + 1;
    return true;
}

} // namespace

bool identity_of_descriptor(int fd, file_identity& id) {
    id = file_identity{};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    id.known = true;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.seekable = S_ISREG(st.st_mode) || ::lseek(fd, 0, SEEK_CUR) >= 0;
    return true;
}

bool identity_of_missing(const char* path, file_identity& id, char* folder) {
    id = file_identity{};
    char current[PATH_MAX];
    if (std::snprintf(current, sizeof current, "%s", path) >= static_cast<int>(sizeof current)) {
        return false;
    }
    const char* name = nullptr;
    for (int hop = 0;; ++hop) {
        if (!split_path(current, folder, name)) {
            return false;
        }
        struct stat st {};
        if (::lstat(current, &st) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode) || hop == MAX_LINK_HOPS) {
            return false; // it exists after all, or the links go round
        }
        char target[PATH_MAX];
        const ssize_t len = ::readlink(current, target, sizeof target - 1);
        if (len <= 0) {
            return false;
        }
        target[len] = '\0';
        int written = 0;
        if (target[0] == '/') {
            written = std::snprintf(current, sizeof current, "%s", target);
        } else {
            char base[PATH_MAX];
            std::strcpy(base, folder);
            written = std::snprintf(current, sizeof current, "%s/%s", base, target);
        }
        if (written >= static_cast<int>(sizeof current)) {
            return false;
        }
    }
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        std::strlen(name) > NAME_MAX) {
        return false;
    }
    struct stat st {};
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    id.known = true;
    id.exists = false;
    id.seekable = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    std::strcpy(id.name, name);
    return true;
}

bool identity_of_path(const char* path, file_identity& id) {
    id = file_identity{};
    struct stat st {};
    if (::stat(path, &st) != 0) {
        char folder[PATH_MAX];
        return errno == ENOENT && identity_of_missing(path, id, folder);
    }
    id.known = true;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.seekable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    return true;
}

bool same_file(const file_identity& a, const file_identity& b) {
    return a.known && b.known && a.exists == b.exists && a.dev == b.dev && a.ino == b.ino &&
           (a.exists || std::strcmp(a.name, b.name) == 0);
}

} // namespace lorvenk::outputs
