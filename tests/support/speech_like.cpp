#include "speech_like.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double PI = 3.14159265358979323846;

// A two-pole resonator at `hz` with bandwidth `bw`, normalised to unit gain at its peak.
struct resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    void tune(double hz, double bw, int fs) {
        const double r = std::exp(-PI * bw / fs);
        a1 = 2.0 * r * std::cos(2.0 * PI * hz / fs);
        a2 = -r * r;
        gain = 1.0 - r;
    }
    double step(double x) {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace

std::vector<short> speech_like(int fs, double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const auto total = static_cast<std::size_t>(seconds * fs);
    std::vector<double> out(total, 0.0);
    std::size_t at = static_cast<std::size_t>(0.05 * fs);
    resonator f1, f2, f3, hiss;
    while (at < total) {
        const bool voiced = unit(rng) < 0.75;
        const auto len = static_cast<std::size_t>((0.08 + 0.22 * unit(rng)) * fs);
        const double level = 0.3 + 0.7 * unit(rng);
        const double pitch0 = 90.0 + 150.0 * unit(rng);
        const double pitch1 = pitch0 * (0.8 + 0.4 * unit(rng));
        f1.tune(300 + 500 * unit(rng), 80, fs);
        f2.tune(900 + 1400 * unit(rng), 110, fs);
        f3.tune(2400 + 700 * unit(rng), 160, fs);
        hiss.tune(std::min(3000 + 3000 * unit(rng), 0.4 * fs), 1500, fs);
        double phase = 0.0;
        for (std::size_t i = 0; i < len && at + i < total; ++i) {
            const double t = static_cast<double>(i) / len;
            const double envelope = std::sin(PI * t);
            double v;
            if (voiced) {
                const double pitch = pitch0 + (pitch1 - pitch0) * t;
                phase += pitch / fs;
                double pulse = 0.0;
                if (phase >= 1.0) {
                    phase -= 1.0;
                    pulse = 1.0;
                }
                const double source = pulse + 0.02 * gauss(rng);
                v = 6.0 * f1.step(source) + 4.0 * f2.step(source) + 2.5 * f3.step(source);
            } else {
                v = 0.6 * hiss.step(gauss(rng));
            }
            out[at + i] = level * envelope * v;
        }
        at += len;
        // Pauses of pure silence, now and then a long one.
        const double pause = unit(rng) < 0.2 ? 0.3 + 0.3 * unit(rng) : 0.02 + 0.15 * unit(rng);
        at += static_cast<std::size_t>(pause * fs);
    }
    double peak = 0.0;
    for (double v : out) {
        peak = std::max(peak, std::fabs(v));
    }
    std::vector<short> samples(total, 0);
    if (peak > 0.0) {
        for (std::size_t i = 0; i < total; ++i) {
            samples[i] = static_cast<short>(std::lround(out[i] * 12000.0 / peak));
        }
    }
    return samples;
}

std::vector<short> delayed(const std::vector<short>& signal, long lag) {
    if (lag >= 0) {
        std::vector<short> out(static_cast<std::size_t>(lag), 0);
        out.insert(out.end(), signal.begin(), signal.end());
        return out;
    }
    const auto drop = std::min(signal.size(), static_cast<std::size_t>(-lag));
    return std::vector<short>(signal.begin() + static_cast<std::ptrdiff_t>(drop), signal.end());
}
