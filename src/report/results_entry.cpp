#include "report/results_entry.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/band_ratio.h"

namespace {

void append_format(std::string& out, const char* format, auto... values) {
    char line[256];
    const int len = std::snprintf(line, sizeof line, format, values...);
    out.append(line, static_cast<std::size_t>(len));
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

std::string format_results_entry(int argc, const char* const* argv, bool active_frames_only,
                                 const band_totals& totals, const band_table& bands) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        out += argv[i];
        out += ' ';
    }
    out += active_frames_only ? "\nFor Only ACTIVE Frames\n" : "\nFor all Frames\n";
    const int listed = listed_band_count(totals);
    for (int b = 0; b < listed; ++b) {
        const band_ratio r = ratio_of_band(totals, bands, b);
        append_format(out,
                      "Ener Ratio (Out/In) for critical band %2i (%5.0f Hz - %5.0f Hz) = %+10.6f dB  "
                      "(%+7.2f%%)\n",
                      r.band, static_cast<double>(r.lower_hz), static_cast<double>(r.upper_hz),
                      r.gain_db, r.change_percent);
    }
    out += "\n";
    out.append(126, '-');
    out += "\n\n";
    return out;
}

bool append_and_close(std::FILE* file, const std::string& text) {
    bool ok = std::fflush(file) == 0;
    const int fd = fileno(file);
    // A filesystem without locks still gets its append; the lock only orders concurrent runs.
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    struct stat before {};
    const bool sized = locked && ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    if (!write_all(fd, text.data(), text.size())) {
        ok = false;
        // A write that stopped part-way (a full disk, a quota) is taken back, so that no torn
        // entry stays. Only under the lock: without it another run may have appended since.
        if (sized) {
            [[maybe_unused]] const int undone = ::ftruncate(fd, before.st_size);
        }
    }
    if (locked) {
        ::flock(fd, LOCK_UN);
    }
    return std::fclose(file) == 0 && ok;
}
