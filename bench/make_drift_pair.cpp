// Writes a reference file of generated noise, a processed file that is the reference 500
// samples late, and one whose delay starts there and drifts by PPM millionths of a sample per
// sample (each sample read between the reference's by linear interpolation: enough for a
// timing), all headerless 16-bit little-endian PCM.
// Usage: make_drift_pair SAMPLES PPM REFERENCE HELD DRIFTING

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void write_all(std::FILE* f, const std::vector<std::int16_t>& x) {
    std::vector<unsigned char> bytes(2 * x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(x[i]);
        bytes[2 * i] = static_cast<unsigned char>(v & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: make_drift_pair SAMPLES PPM REFERENCE HELD DRIFTING\n");
        return 2;
    }
    const long samples = std::atol(argv[1]);
    const double rate = 1.0 + std::atof(argv[2]) * 1e-6;
    std::FILE* ref = std::fopen(argv[3], "wb");
    std::FILE* held = std::fopen(argv[4], "wb");
    std::FILE* drifting = std::fopen(argv[5], "wb");
    if (ref == nullptr || held == nullptr || drifting == nullptr || samples < 0) {
        std::fprintf(stderr, "make_drift_pair: cannot write the files\n");
        return 1;
    }
    const long lag = 500;
    std::vector<std::int16_t> x(static_cast<std::size_t>(samples));
    std::uint64_t state = 12345;
    for (auto& v : x) {
        int sum = 0; // four uniform draws: roughly Gaussian noise
        for (int d = 0; d < 4; ++d) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            sum += static_cast<int>((state >> 33) & 0xffff) - 32768;
        }
        v = static_cast<std::int16_t>(sum / 8);
    }
    write_all(ref, x);
    std::vector<std::int16_t> y(static_cast<std::size_t>(samples + lag), 0);
    std::copy(x.begin(), x.end(), y.begin() + lag);
    write_all(held, y);
    for (long n = 0; n < samples + lag; ++n) {
        const double t = static_cast<double>(n - lag) / rate;
        const double below = std::floor(t);
        const auto i = static_cast<long>(below);
        const double w = t - below;
        const double a = i >= 0 && i < samples ? x[static_cast<std::size_t>(i)] : 0.0;
        const double b = i + 1 >= 0 && i + 1 < samples ? x[static_cast<std::size_t>(i + 1)] : 0.0;
        y[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::lround(a + w * (b - a)));
    }
    write_all(drifting, y);
    return std::fclose(ref) == 0 && std::fclose(held) == 0 && std::fclose(drifting) == 0 ? 0 : 1;
}
