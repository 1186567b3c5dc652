#include "oracles/wide_range_direct.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double PI = std::numbers::pi;

} // namespace

direct_figures direct_wide(const std::vector<double>& ref, const std::vector<double>& proc,
                           double fs, const std::vector<double>& edges,
                           const std::vector<short>* flags) {
    direct_figures out;
    int len = 1;
    while (fs / len > 12.0) {
        len *= 2;
    }
    out.len = len;
    std::vector<double> w(len);
    for (int n = 0; n < len; ++n) {
        const double a = 2.0 * PI * n / len;
        w[n] =
            0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        out.window_power += w[n] * w[n];
    }
    std::vector<double> cs(len);
    std::vector<double> sn(len);
    for (int j = 0; j < len; ++j) {
        cs[j] = std::cos(2.0 * PI * j / len);
        sn[j] = std::sin(2.0 * PI * j / len);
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
    const long frame_len = std::lround(fs / 50);
    const long pairs = flags == nullptr ? 0
                                        : std::min<long>(static_cast<long>(ref.size()) / frame_len,
                                                         static_cast<long>(flags->size()));
    std::vector<double> xr(len);
    std::vector<double> xp(len);
    for (long s = 0; s + len <= static_cast<long>(ref.size()); s += len / 2) {
        if (flags != nullptr) {
            const long last = (s + len - 1) / frame_len;
            bool used = last < pairs;
            for (long f = s / frame_len; used && f <= last; ++f) {
                used = (*flags)[f] != 0;
            }
            if (!used) {
                continue;
            }
        }
        ++out.frames;
        for (int n = 0; n < len; ++n) {
            xr[n] = ref[s + n] * w[n];
            xp[n] = proc[s + n] * w[n];
        }
        for (int k = 0; k <= len / 2; ++k) {
            if (band_of[k] < 0) {
                continue;
            }
            std::complex<double> r;
            std::complex<double> p;
            for (int n = 0, j = 0; n < len; ++n, j = (j + k) & (len - 1)) {
                r += std::complex<double>(xr[n] * cs[j], -xr[n] * sn[j]);
                p += std::complex<double>(xp[n] * cs[j], -xp[n] * sn[j]);
            }
            const double weight = k == 0 || k == len / 2 ? 0.5 : 1.0;
            out.bands[band_of[k]].ref_energy += weight * std::norm(r);
            out.bands[band_of[k]].proc_energy += weight * std::norm(p);
        }
    }
    return out;
}

double direct_level(double energy, const direct_figures& d) {
    return 10.0 *
           std::log10(4.0 * energy / (d.frames * d.len * d.window_power * 32767.0 * 32767.0));
}

double direct_gain_db(const direct_band& band) {
    if (band.ref_energy == 0.0) {
        return NAN;
    }
    return 10.0 * std::log10(band.proc_energy / band.ref_energy);
}
