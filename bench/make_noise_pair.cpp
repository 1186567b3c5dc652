// Writes a reference file of generated noise and a processed file that is the reference
// scaled by 5/8, both headerless 16-bit little-endian PCM.
// Usage: make_noise_pair SAMPLES REFERENCE PROCESSED

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_noise_pair SAMPLES REFERENCE PROCESSED\n");
        return 2;
    }
    const long samples = std::atol(argv[1]);
    std::FILE* ref = std::fopen(argv[2], "wb");
    std::FILE* proc = std::fopen(argv[3], "wb");
    if (ref == nullptr || proc == nullptr || samples < 0) {
        std::fprintf(stderr, "make_noise_pair: cannot write the files\n");
        return 1;
    }
    std::uint64_t state = 12345;
    std::vector<unsigned char> a, b;
    const long chunk = 1 << 16;
    for (long done = 0; done < samples; done += chunk) {
        const long count = samples - done < chunk ? samples - done : chunk;
        a.resize(2 * count);
        b.resize(2 * count);
        for (long i = 0; i < count; ++i) {
            int sum = 0; // four uniform draws: roughly Gaussian noise
            for (int d = 0; d < 4; ++d) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                sum += static_cast<int>((state >> 33) & 0xffff) - 32768;
            }
            const int x = sum / 8;
            const int y = x * 5 / 8;
            a[2 * i] = static_cast<unsigned char>(x & 0xff);
            a[2 * i + 1] = static_cast<unsigned char>((x >> 8) & 0xff);
            b[2 * i] = static_cast<unsigned char>(y & 0xff);
            b[2 * i + 1] = static_cast<unsigned char>((y >> 8) & 0xff);
        }
        std::fwrite(a.data(), 1, a.size(), ref);
        std::fwrite(b.data(), 1, b.size(), proc);
    }
    const bool ok = std::fclose(ref) == 0 && std::fclose(proc) == 0;
    return ok ? 0 : 1;
}
