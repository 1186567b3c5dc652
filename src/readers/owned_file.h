#pragma once

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace lorvenk::readers {

// A stream with one owner: closed when its owner lets it go, unless it is handed on with
// release() to a call that closes it itself.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using owned_file = std::unique_ptr<std::FILE, file_closer>;

// A descriptor with one owner, likewise; -1 holds none.
class owned_fd {
  public:
    owned_fd() = default;
    explicit owned_fd(int fd) : fd_(fd) {}
    owned_fd(owned_fd&& other) noexcept : fd_(other.release()) {}
    owned_fd& operator=(owned_fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() { reset(); }

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

} // namespace lorvenk::readers
