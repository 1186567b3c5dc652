// Every accepted rate end to end, and runs at 44.1 kHz and 96 kHz against a measurement
// computed here independently: a direct DFT in double of each windowed frame, with the bins of
// each band worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"
#include "tool_run.h"

using namespace lorvenk::analysis;

namespace {

constexpr double PI = 3.14159265358979323846;

std::string band_line(int b, double low, double high, double db, double percent) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Ener Ratio (Out/In) for critical band %2i (%5.0f Hz - %5.0f Hz) = %+10.6f dB  "
                  "(%+7.2f%%)\n",
                  b, low, high, db, percent);
    return line;
}

const std::string SEPARATOR = "\n" + std::string(126, '-') + "\n\n";

struct accepted_rate_case {
    const char* rate;
    int frame_len;
    std::vector<float> listed_edges; // upper edges of the bands the entry lists
};

// Identical files at every rate: the exact console, and an entry whose band lines carry the
// clamped edges and the bias alone.
TEST(Rates, EveryAcceptedRateRunsWithItsFrameLengthAndBands) {
    const accepted_rate_case cases[] = {
        {"8000", 160, {4000}},
        {"11025", 221, {4000, 5512.5f}},
        {"12000", 240, {4000, 6000}},
        {"16000", 320, {4000, 8000}},
        {"22050", 441, {4000, 8000, 11025}},
        {"24000", 480, {4000, 8000, 12000}},
        {"32000", 640, {4000, 8000, 16000}},
        {"44100", 882, {4000, 8000, 16000, 20000}},
        {"48000", 960, {4000, 8000, 16000, 20000}},
        {"88200", 1764, {4000, 8000, 16000, 20000}},
        {"96000", 1920, {4000, 8000, 16000, 20000}},
    };
    for (const accepted_rate_case& c : cases) {
        SCOPED_TRACE(c.rate);
        scratch_dir dir;
        // Three frames and one sample short of a fourth.
        write_pcm(dir.path / "a.raw", noise(4 * c.frame_len - 1, 6000, 3));
        const tool_result r =
            run_tool(dir.path, {"-i", "a.raw", "-o", "a.raw", "-t", "r.txt", "-r", c.rate});
        char rate_echo[64];
        std::snprintf(rate_echo, sizeof rate_echo, "Sampling frequency = %5.0f Hz\n\n",
                      std::stod(c.rate));
        EXPECT_EQ(r.console, BANNER +
                                 "\nReference file:  a.raw\nEvaluated file:  a.raw\n"
                                 "Results text file: r.txt\n " +
                                 rate_echo + frame_counter(3) + "\n Done.\n\n");
        EXPECT_EQ(r.status, 0);
        std::string entry =
            std::string("lorvenk -i a.raw -o a.raw -t r.txt -r ") + c.rate + " \nFor all Frames\n";
        for (std::size_t b = 0; b < c.listed_edges.size(); ++b) {
            entry += band_line(static_cast<int>(b),
                               b == 0 ? 0.0 : static_cast<double>(c.listed_edges[b - 1]),
                               c.listed_edges[b], 10 * std::log10(1 + 0.00001), 0.0);
        }
        EXPECT_EQ(read_file(dir.path / "r.txt"), entry + SEPARATOR);
    }
}

TEST(Rates, NeighboursOfTheAcceptedRatesAreRefused) {
    for (const char* rate : {"11024", "22051", "44000", "88199", "96001", "192000"}) {
        SCOPED_TRACE(rate);
        scratch_dir dir;
        write_pcm(dir.path / "a.raw", std::vector<short>(4000, 1));
        const tool_result r =
            run_tool(dir.path, {"-i", "a.raw", "-o", "a.raw", "-t", "r.txt", "-r", rate});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.console.find("Incorrect sampling frequency specified.\n\n" + USAGE),
                  std::string::npos);
    }
}

// A band by hand: the first and last bin it takes. A bin at half the rate is read twice.
struct bin_range {
    int first;
    int last;
};

struct reference_case {
    const char* rate;
    const char* bands; // -b, or nullptr for the compiled-in table
    int frame_len;
    int fft_len;
    std::vector<float> edges; // the upper edges, clamped
    std::vector<bin_range> bins;
};

// 44100 / 1024 = 43.06640625 Hz and 96000 / 2048 = 46.875 Hz per bin; band b takes the bins
// whose frequency k * width lies above the lower edge and at or below the upper one.
std::vector<reference_case> reference_cases() {
    return {
        {"44100",
         nullptr,
         882,
         1024,
         {4000, 8000, 16000, 20000},
         {{1, 92}, {93, 185}, {186, 371}, {372, 464}}},
        {"44100", "4000,30000", 882, 1024, {4000, 22050}, {{1, 92}, {93, 512}}},
        {"96000",
         nullptr,
         1920,
         2048,
         {4000, 8000, 16000, 20000},
         {{1, 85}, {86, 170}, {171, 341}, {342, 426}}},
        {"96000",
         "300,20000,48000",
         1920,
         2048,
         {300, 20000, 48000},
         {{1, 6}, {7, 426}, {427, 1024}}},
    };
}

void PrintTo(const reference_case& c, std::ostream* os) {
    *os << c.rate << (c.bands != nullptr ? " -b " : "") << (c.bands != nullptr ? c.bands : "");
}

// Bin energies of one frame: the Hamming-windowed samples, zero-padded to n points, through
// a direct DFT in double.
std::vector<double> bin_energies(const short* frame, int frame_len, int n) {
    std::vector<double> cos_of(n), sin_of(n);
    for (int t = 0; t < n; ++t) {
        cos_of[t] = std::cos(2 * PI * t / n);
        sin_of[t] = std::sin(2 * PI * t / n);
    }
    std::vector<double> x(frame_len);
    for (int t = 0; t < frame_len; ++t) {
        x[t] = frame[t] * (0.54 - 0.46 * std::cos(2 * PI * t / (frame_len - 1)));
    }
    std::vector<double> energy(n / 2 + 1);
    for (int k = 1; k <= n / 2; ++k) {
        double re = 0;
        double im = 0;
        for (int t = 0; t < frame_len; ++t) {
            const int phase = static_cast<int>((static_cast<long>(k) * t) % n);
            re += x[t] * cos_of[phase];
            im -= x[t] * sin_of[phase];
        }
        energy[k] = re * re + im * im;
    }
    return energy;
}

struct band_figures {
    double db;
    double percent;
};

std::vector<band_figures> reference_figures(const reference_case& c, const std::vector<short>& ref,
                                            const std::vector<short>& proc) {
    std::vector<double> ref_total(c.bins.size()), proc_total(c.bins.size());
    const std::size_t frames = ref.size() / c.frame_len;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::vector<double> a = bin_energies(&ref[f * c.frame_len], c.frame_len, c.fft_len);
        const std::vector<double> b = bin_energies(&proc[f * c.frame_len], c.frame_len, c.fft_len);
        for (std::size_t band = 0; band < c.bins.size(); ++band) {
            double a_sum = 0;
            double b_sum = 0;
            for (int k = c.bins[band].first; k <= c.bins[band].last; ++k) {
                const int reads = k == c.fft_len / 2 ? 2 : 1;
                a_sum += reads * a[k];
                b_sum += reads * b[k];
            }
            const int count = c.bins[band].last - c.bins[band].first + 1;
            ref_total[band] += std::max(a_sum / count, 0.03);
            proc_total[band] += std::max(b_sum / count, 0.03);
        }
    }
    std::vector<band_figures> figures;
    for (std::size_t band = 0; band < c.bins.size(); ++band) {
        const double ratio = proc_total[band] / ref_total[band];
        figures.push_back({10 * std::log10(ratio + 0.00001), (ratio - 1) * 100});
    }
    return figures;
}

class AgainstADirectDft : public ::testing::TestWithParam<reference_case> {};

TEST_P(AgainstADirectDft, BinsOfEachBandAreTheHandWorkedOnes) {
    const reference_case& c = GetParam();
    band_table bands = shipped_band_table();
    if (c.bands != nullptr) {
        bands = band_table{};
        const std::string list = c.bands;
        std::size_t slot = 0;
        for (std::size_t at = 0; at < list.size(); at = list.find(',', at) + 1, ++slot) {
            bands.edges[slot] = std::stof(list.substr(at));
            if (list.find(',', at) == std::string::npos) {
                break;
            }
        }
    }
    analysis_params params{};
    ASSERT_EQ(setup_analysis(std::stof(c.rate), bands, params).status, setup_status::ok);
    EXPECT_EQ(params.frame_len, c.frame_len);
    EXPECT_EQ(params.fft_len, c.fft_len);
    const band_geometry& geometry = params.geometry;
    ASSERT_EQ(geometry.bands_reached, static_cast<int>(c.bins.size()));
    for (int b = 0; b < geometry.bands_reached; ++b) {
        EXPECT_EQ(bands.edges[b], c.edges[b]) << "band " << b;
        EXPECT_EQ(geometry.first_bin[b], c.bins[b].first) << "band " << b;
        EXPECT_EQ(geometry.first_bin[b] + geometry.bin_count[b] - 1, c.bins[b].last)
            << "band " << b;
    }
}

// The processed signal is the reference through a short FIR filter, so every band has its own
// gain; one silent reference frame brings in the floor.
TEST_P(AgainstADirectDft, EntryMatchesTheReferenceComputation) {
    const reference_case& c = GetParam();
    const int frames = 6;
    std::vector<short> ref = noise(frames * c.frame_len + c.frame_len / 2, 9000, 17);
    for (int t = 0; t < c.frame_len; ++t) {
        ref[4 * c.frame_len + t] = 0; // a silent reference frame: its means are the floor
    }
    std::vector<short> proc(ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const double before = i >= 1 ? ref[i - 1] : 0;
        const double two_before = i >= 2 ? ref[i - 2] : 0;
        proc[i] = static_cast<short>(std::lround(0.5 * ref[i] + 0.35 * before - 0.1 * two_before));
    }
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "proc.raw", proc);
    std::vector<std::string> args = {"-i", "ref.raw", "-o", "proc.raw",
                                     "-t", "r.txt",   "-r", c.rate};
    if (c.bands != nullptr) {
        args.insert(args.end(), {"-b", c.bands});
    }
    const tool_result r = run_tool(dir.path, args);
    ASSERT_EQ(r.status, 0) << r.console;

    const std::string results = read_file(dir.path / "r.txt");
    const std::vector<band_figures> expected =
        reference_figures(c, std::vector<short>(ref.begin(), ref.begin() + frames * c.frame_len),
                          std::vector<short>(proc.begin(), proc.begin() + frames * c.frame_len));
    std::size_t at = results.find("For all Frames\n");
    ASSERT_NE(at, std::string::npos);
    at += 15;
    for (std::size_t b = 0; b < expected.size(); ++b) {
        SCOPED_TRACE(testing::Message() << "band " << b);
        const std::size_t end = results.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = results.substr(at, end + 1 - at);
        at = end + 1;
        int band = -1;
        double low = -1, high = -1, db = 0, percent = 0;
        ASSERT_EQ(
            std::sscanf(line.c_str(),
                        "Ener Ratio (Out/In) for critical band %d (%lf Hz - %lf Hz) = %lf dB  "
                        "(%lf%%)",
                        &band, &low, &high, &db, &percent),
            5)
            << line;
        EXPECT_EQ(line, band_line(band, low, high, db, percent));
        EXPECT_EQ(band, static_cast<int>(b));
        EXPECT_EQ(low, b == 0 ? 0.0 : static_cast<double>(std::round(c.edges[b - 1])));
        EXPECT_EQ(high, std::round(c.edges[b]));
        // Single-precision spectra and totals against double: a few millionths of a dB.
        EXPECT_NEAR(db, expected[b].db, 1e-5) << line;
        EXPECT_NEAR(percent, expected[b].percent, 0.0051) << line;
    }
    EXPECT_EQ(results.substr(at), SEPARATOR);
}

INSTANTIATE_TEST_SUITE_P(HighRates, AgainstADirectDft, ::testing::ValuesIn(reference_cases()),
                         [](const auto& info) {
                             return std::string("fs") + info.param.rate +
                                    (info.param.bands != nullptr ? "_edited" : "_shipped");
                         });

} // namespace
