#include "oracles/wide_range_direct.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "oracles/double_fft.h"

namespace {

constexpr double PI = std::numbers::pi;

double ramp(long m, long len) {
    const double x = (static_cast<double>(m) + 0.5) / static_cast<double>(len);
    const double a = 2.0 * PI * x;
    return x - 0.48829 / 0.35875 * std::sin(a) / (2.0 * PI) +
           0.14128 / 0.35875 * std::sin(2.0 * a) / (4.0 * PI) -
           0.01168 / 0.35875 * std::sin(3.0 * a) / (6.0 * PI);
}

} // namespace

int direct_wide_length(double fs, double resolution_hz) {
    int len = 256;
    while (fs / len > resolution_hz) {
        len *= 2;
    }
    return len;
}

direct_figures direct_wide(const std::vector<double>& ref, const std::vector<double>& proc,
                           double fs, const std::vector<double>& edges,
                           const std::vector<short>* flags, double resolution_hz) {
    direct_figures out;
    const int len = direct_wide_length(fs, resolution_hz);
    out.len = len;
    out.fs = fs;
    const double a[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                         0.01081174209837, 0.00077658482522, 0.00001388721735};
    std::vector<double> w(len);
    for (int n = 0; n < len; ++n) {
        double sum = 0.0;
        for (int t = 0; t < 7; ++t) {
            sum += (t % 2 == 0 ? 1.0 : -1.0) * a[t] * std::cos(2.0 * PI * t * n / len);
        }
        w[n] = sum;
        out.window_power += w[n] * w[n];
    }
    // Bin k's band: low <= k fs / L < high; the top band's edge at fs / 2 takes bin L / 2.
    std::vector<int> band_of(len / 2 + 1, -1);
    out.bands.resize(edges.size());
    for (int k = 0; k <= len / 2; ++k) {
        const double f = k * fs / len;
        for (std::size_t b = 0; b < edges.size(); ++b) {
            const double low = b == 0 ? 0.0 : edges[b - 1];
            const bool top = b + 1 == edges.size() && edges[b] == fs / 2 && k == len / 2;
            if ((low <= f && f < edges[b]) || top) {
                band_of[k] = static_cast<int>(b);
                ++out.bands[b].bins;
            }
        }
    }
    // The samples as the frames see them.
    std::vector<double> r = ref;
    std::vector<double> p = proc;
    // active[n]: sample n lies in an active frame (every sample, without flags).
    std::vector<char> in_active(r.size(), 1);
    if (flags != nullptr) {
        const long frame_len = std::lround(fs / 50);
        const long pairs = std::min<long>(static_cast<long>(ref.size()) / frame_len,
                                          static_cast<long>(flags->size()));
        const long framed = pairs > 0 ? (pairs - 1) * frame_len : 0;
        r.resize(static_cast<std::size_t>(framed));
        p.resize(static_cast<std::size_t>(framed));
        auto active = [&](long f) { return (*flags)[static_cast<std::size_t>(f)] != 0; };
        for (long f = 0; f + 1 < pairs; ++f) {
            for (long m = 0; m < frame_len; ++m) {
                double g = active(f) ? 1.0 : 0.0;
                if (active(f) && f > 0 && !active(f - 1) && m < frame_len / 2) {
                    g *= ramp(m, frame_len / 2);
                }
                if (active(f) && !active(f + 1) && m >= frame_len - frame_len / 2) {
                    g *= ramp(frame_len - 1 - m, frame_len / 2);
                }
                const auto at = static_cast<std::size_t>(f * frame_len + m);
                r[at] *= g;
                p[at] *= g;
                out.gate_power += g * g;
                in_active[at] = active(f) ? 1 : 0;
            }
        }
        in_active.resize(r.size());
    }
    std::vector<std::complex<double>> xr(len);
    std::vector<std::complex<double>> xp(len);
    for (long s = 0; s + len <= static_cast<long>(r.size()); s += len / 8) {
        if (std::find(in_active.begin() + s, in_active.begin() + s + len, 1) ==
            in_active.begin() + s + len) {
            continue;
        }
        ++out.frames;
        for (int n = 0; n < len; ++n) {
            xr[n] = r[s + n] * w[n];
            xp[n] = p[s + n] * w[n];
        }
        double_fft(xr, -1);
        double_fft(xp, -1);
        for (int k = 0; k <= len / 2; ++k) {
            if (band_of[k] < 0) {
                continue;
            }
            const double weight = k == 0 || k == len / 2 ? 0.5 : 1.0;
            out.bands[band_of[k]].ref_energy += weight * std::norm(xr[k]);
            out.bands[band_of[k]].proc_energy += weight * std::norm(xp[k]);
        }
    }
    return out;
}

double direct_level(double energy, const direct_figures& d) {
    const double frames = d.gate_power > 0.0 ? d.gate_power / (d.len / 8) : d.frames;
    return 10.0 * std::log10(4.0 * energy / (frames * d.len * d.window_power * 32767.0 * 32767.0));
}

double direct_gain_db(const direct_band& band) {
    if (band.ref_energy == 0.0) {
        return NAN;
    }
    return 10.0 * std::log10(band.proc_energy / band.ref_energy);
}
