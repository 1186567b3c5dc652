// Reads every byte of the files named with pread on THREADS threads, each taking the next
// block of 1 MB of either file: the floor under any tool that reads them whole. Prints the
// bytes read, so that nothing is optimised away.
// Usage: parallel_read THREADS FILE...

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr long BLOCK = 1 << 20;

struct opened_file {
    int fd;
    long size;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: parallel_read THREADS FILE...\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    std::vector<opened_file> files;
    long blocks = 0;
    for (int a = 2; a < argc; ++a) {
        const int fd = open(argv[a], O_RDONLY);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            std::fprintf(stderr, "parallel_read: cannot read %s\n", argv[a]);
            return 1;
        }
        files.push_back({fd, static_cast<long>(st.st_size)});
        blocks += (st.st_size + BLOCK - 1) / BLOCK;
    }
    std::atomic<long> next{0};
    std::atomic<long> total{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < (threads > 0 ? threads : 1); ++t) {
        workers.emplace_back([&]() {
            std::vector<char> buffer(BLOCK);
            long got = 0;
            for (long b = next++; b < blocks; b = next++) {
                long at = b;
                std::size_t f = 0;
                while (at >= (files[f].size + BLOCK - 1) / BLOCK) {
                    at -= (files[f].size + BLOCK - 1) / BLOCK;
                    ++f;
                }
                const ssize_t n = pread(files[f].fd, buffer.data(), BLOCK, at * BLOCK);
                got += n > 0 ? n : 0;
            }
            total += got;
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    std::printf("%ld\n", total.load());
    return 0;
}
