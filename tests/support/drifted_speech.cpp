#include "drifted_speech.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tool_run.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int HALF_TAPS = 64;
constexpr double CUT = 0.96; // of the half rate
constexpr double KAISER_BETA = 9.0;

double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The interpolation kernel at distance d (in input samples) from the place read.
double kernel(double d) {
    if (std::fabs(d) >= HALF_TAPS) {
        return 0.0;
    }
    const double r = d / HALF_TAPS;
    const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - r * r)) / bessel_i0(KAISER_BETA);
    const double x = PI * CUT * d;
    const double sinc = d == 0.0 ? 1.0 : std::sin(x) / x;
    return CUT * sinc * window;
}

// The kernel tabulated at PHASES places between two samples (and one past the last), read
// between them linearly: its error stays far below a 16-bit step.
constexpr int PHASES = 2048;

struct kernel_table {
    std::vector<double> at; // at[p * 2 * HALF_TAPS + j]: tap j at phase p
    kernel_table() : at(static_cast<std::size_t>(PHASES + 1) * 2 * HALF_TAPS) {
        for (int p = 0; p <= PHASES; ++p) {
            const double frac = static_cast<double>(p) / PHASES;
            for (int j = 0; j < 2 * HALF_TAPS; ++j) {
                // Tap j weighs input sample centre - HALF_TAPS + 1 + j.
                at[static_cast<std::size_t>(p) * 2 * HALF_TAPS + j] =
                    kernel(frac + HALF_TAPS - 1 - j);
            }
        }
    }
};

} // namespace

std::vector<short> spoken_minute(const std::string& voice, int fs) {
    const std::string sentences =
        "The quick brown fox jumps over the lazy dog. Seven hundred and twelve people came "
        "home after the long journey across the mountains. We measured the gain of every band, "
        "and the results were written to a file for later. ";
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += sentences;
    }
    scratch_dir dir;
    const std::string cmd = "cd '" + dir.path.string() + "' && espeak-ng -v " + voice +
                            " -w sp.wav '" + text + "' 2>/dev/null && sox sp.wav -D -t raw -r " +
                            std::to_string(fs) + " -e signed -b 16 -c 1 sp.raw rate " +
                            std::to_string(fs) + " trim 0 60 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        return {};
    }
    return read_pcm(dir.path / "sp.raw");
}

std::vector<short> drifted(const std::vector<short>& signal, double start_lag, double ppm) {
    static const kernel_table table;
    const double rate = 1.0 + ppm * 1e-6;
    const auto count = static_cast<long>(signal.size());
    const auto out_count = static_cast<long>(std::ceil(start_lag + rate * count));
    std::vector<short> out(static_cast<std::size_t>(out_count > 0 ? out_count : 0), 0);
    const std::size_t row = 2 * HALF_TAPS;
    for (long n = 0; n < out_count; ++n) {
        const double t = (static_cast<double>(n) - start_lag) / rate; // the input's place
        const double below = std::floor(t);
        const auto centre = static_cast<long>(below);
        const double phase = (t - below) * PHASES;
        const auto p = static_cast<std::size_t>(phase);
        const double w = phase - static_cast<double>(p);
        const double* k0 = table.at.data() + p * row;
        const double* k1 = k0 + row;
        double sum = 0.0;
        const long first = centre - HALF_TAPS + 1;
        for (std::size_t j = 0; j < row; ++j) {
            const long k = first + static_cast<long>(j);
            if (k >= 0 && k < count) {
                sum += signal[static_cast<std::size_t>(k)] * (k0[j] + w * (k1[j] - k0[j]));
            }
        }
        const long v = std::lround(sum);
        out[static_cast<std::size_t>(n)] =
            static_cast<short>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return out;
}

std::vector<short> jumping(const std::vector<short>& signal, std::size_t split, long first_lag,
                           long second_lag) {
    std::vector<short> out;
    out.assign(static_cast<std::size_t>(first_lag), 0);
    out.insert(out.end(), signal.begin(), signal.begin() + static_cast<long>(split));
    const long gap = second_lag - first_lag;
    if (gap >= 0) {
        out.insert(out.end(), static_cast<std::size_t>(gap), 0);
        out.insert(out.end(), signal.begin() + static_cast<long>(split), signal.end());
    } else {
        out.insert(out.end(), signal.begin() + static_cast<long>(split) - gap, signal.end());
    }
    return out;
}

std::vector<short> sped_by_sox(const std::vector<short>& signal, int fs, long dropped, double ppm) {
    scratch_dir dir;
    write_pcm(dir.path / "in.raw", signal);
    const std::string raw = "-t raw -r " + std::to_string(fs) + " -e signed -b 16 -c 1 ";
    char speed[64];
    std::snprintf(speed, sizeof speed, "%.12f", 1.0 / (1.0 + ppm * 1e-6));
    const std::string cmd = "cd '" + dir.path.string() + "' && sox -D " + raw + "in.raw " + raw +
                            "out.raw trim " + std::to_string(dropped) + "s speed " + speed +
                            " rate -v " + std::to_string(fs) + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        return {};
    }
    return read_pcm(dir.path / "out.raw");
}
