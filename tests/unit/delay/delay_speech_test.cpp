// The delay estimator on synthetic voices (espeak-ng) through filters, equalisers, a
// compressor, codecs and a noise suppressor (sox), each delayed by a few samples and by tens
// of milliseconds either way: never refused, the estimate moving with the added delay sample
// for sample, and on the top of a plain cross-correlation in double within 2 samples. Also:
// the confidence falls as unrelated noise drowns a pair.
//
// The ctest run takes one or two voices for each processing; LORVENK_DELAY_VOICES=all runs
// every voice espeak-ng lists through every processing, and LORVENK_DELAY_VOICES=en,de some.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "delay/delay_estimate.h"
#include "speech_like.h"
#include "tool_run.h"

using namespace lorvenk::delay;

namespace {

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a command, stripped of nothing.
std::string output_of(const std::string& cmd) {
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
        out.append(buffer, got);
    }
    pclose(p);
    return out;
}

// The voice files espeak-ng lists (its fifth column), such as "gmw/af".
std::vector<std::string> every_voice() {
    std::vector<std::string> voices;
    const std::string listing = output_of("espeak-ng --voices");
    std::size_t at = listing.find('\n');
    while (at != std::string::npos && at + 1 < listing.size()) {
        const std::size_t end = listing.find('\n', at + 1);
        const std::string line = listing.substr(at + 1, end - at - 1);
        char file[128] = {};
        if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %127s", file) == 1) {
            voices.emplace_back(file);
        }
        at = end;
    }
    return voices;
}

// Only names made of these reach a shell.
bool plain_name(const std::string& s) {
    for (char c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_')) {
            return false;
        }
    }
    return !s.empty();
}

std::string raw(int fs) {
    return "-t raw -r " + std::to_string(fs) + " -e signed -b 16 -c 1 ";
}

struct processing {
    const char* name;
    int fs;
    std::string chain;  // from in.raw to out.raw in the scratch folder
    const char* voices; // those of the ctest run
};

std::vector<processing> processings() {
    auto effect = [](int fs, const std::string& fx) {
        return "sox -D " + raw(fs) + "in.raw -t raw out.raw " + fx;
    };
    // A narrow-band codec in a chain at the given rate: down to 8 kHz and back.
    auto narrow = [](int fs, const std::string& file, const std::string& options) {
        const std::string down = fs == 8000 ? "" : " rate 8000";
        const std::string up = fs == 8000 ? "" : " rate " + std::to_string(fs);
        return "sox " + raw(fs) + "in.raw " + options + " -r 8000 " + file + down + " && sox " +
               file + " " + raw(fs) + "out.raw" + up;
    };
    auto codec = [](int fs, const std::string& file, const std::string& options) {
        return "sox " + raw(fs) + "in.raw " + options + " " + file + " && sox " + file + " " +
               raw(fs) + "out.raw";
    };
    const std::string hiss = "sox " + raw(16000) + "in.raw -n trim 0 0.25 noiseprof h.prof && ";
    return {
        {"high-pass 100 Hz", 16000, effect(16000, "highpass 100"), "en"},
        {"high-pass 300 Hz", 8000, effect(8000, "highpass 300"), "de"},
        {"high-pass 500 Hz", 32000, effect(32000, "highpass 500"), "zh,vi"},
        {"high-pass 800 Hz", 16000, effect(16000, "highpass 800"), "ja,cmn"},
        {"high-pass 200 Hz", 48000, effect(48000, "highpass 200"), "bat/lv"},
        {"low-pass 2 kHz", 8000, effect(8000, "lowpass 2000"), "fi"},
        {"low-pass 3 kHz", 16000, effect(16000, "lowpass 3000"), "hi"},
        {"low-pass 7 kHz", 32000, effect(32000, "lowpass 7000"), "es"},
        {"low-pass 5 kHz", 48000, effect(48000, "lowpass 5000"), "ru"},
        {"band-pass 300-3400 Hz", 8000, effect(8000, "highpass 300 lowpass 3400"), "en,ja"},
        {"band-pass 300-3400 Hz, linear phase", 16000, effect(16000, "sinc 300-3400"), "ar"},
        {"equaliser", 16000, effect(16000, "equalizer 1000 1q +9 equalizer 3000 2q -9 gain -6"),
         "it"},
        {"bass and treble", 48000, effect(48000, "bass -10 treble +6 gain -6"), "pt"},
        {"compressor", 16000, effect(16000, "compand 0.02,0.2 6:-70,-60,-20 -5 -90 0.05"), "ko"},
        {"GSM", 8000, narrow(8000, "t.gsm", ""), "sw"},
        {"AMR-NB 4.75 kbit/s", 16000, narrow(16000, "t.amr-nb", "-C 0"), "map/haw"},
        {"AMR-NB 7.95 kbit/s", 8000, narrow(8000, "t.amr-nb", "-C 4"), "el"},
        {"AMR-NB 12.2 kbit/s", 48000, narrow(48000, "t.amr-nb", "-C 7"), "yue"},
        {"u-law", 8000, codec(8000, "t.ul", ""), "hu"},
        {"MP3", 16000, codec(16000, "t.mp3", ""), "ta"},
        {"MP3 32 kbit/s", 48000, codec(48000, "t.mp3", "-C 32"), "de"},
        {"Vorbis", 32000, codec(32000, "t.ogg", "-C 0"), "fr"},
        {"noise suppressor", 16000,
         hiss + "sox -D " + raw(16000) + "in.raw -t raw out.raw noisered h.prof 0.3", "en"},
    };
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = list.find(',', at);
        out.push_back(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return out;
}

// The voice speaking a sentence at `fs`, with a little silence either side, into in.raw.
// The noise suppressor's input carries steady hiss for it to learn and take out.
bool speak(const scratch_dir& dir, const std::string& voice, int fs, bool hiss) {
    const std::string cmd =
        "cd '" + dir.path.string() + "' && espeak-ng -v " + voice +
        " -w sp.wav 'The quick brown fox jumps over the lazy dog. Seven hundred and twelve "
        "people came home.' 2>/dev/null && sox sp.wav -D " +
        raw(fs) + "in.raw rate " + std::to_string(fs) + " pad 0.3 0.2 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        return false;
    }
    if (hiss) {
        std::vector<short> x = read_pcm(dir.path / "in.raw");
        const std::vector<short> h = noise(x.size(), 600, 7);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<short>(x[i] + h[i]);
        }
        write_pcm(dir.path / "in.raw", x);
    }
    return true;
}

// The lag within +-reach of `around` where the plain cross-correlation
// sum(ref[n] * proc[n + lag]), in double term by term, has its highest magnitude.
long plain_top(const std::vector<short>& ref, const std::vector<short>& proc, long around,
               long reach) {
    double best = -1.0;
    long best_lag = around;
    for (long lag = around - reach; lag <= around + reach; ++lag) {
        double sum = 0.0;
        for (long n = 0; n < static_cast<long>(ref.size()); ++n) {
            const long m = n + lag;
            if (m >= 0 && m < static_cast<long>(proc.size())) {
                sum += static_cast<double>(ref[n]) * static_cast<double>(proc[m]);
            }
        }
        if (std::fabs(sum) > best) {
            best = std::fabs(sum);
            best_lag = lag;
        }
    }
    return best_lag;
}

delay_estimate estimate(const std::vector<short>& ref, const std::vector<short>& proc, int fs) {
    return estimate_delay(ref.data(), ref.size(), proc.data(), proc.size(), fs,
                          DELAY_DEFAULT_RANGE_MS);
}

} // namespace

TEST(DelaySpeech, FoundThroughEveryProcessingAtEveryAddedDelay) {
    if (!have("espeak-ng") || !have("sox")) {
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    }
    const char* chosen = std::getenv("LORVENK_DELAY_VOICES");
    const std::string wanted = chosen != nullptr ? chosen : "";
    const std::vector<std::string> all = wanted == "all" ? every_voice() : split(wanted);
    for (const processing& p : processings()) {
        const std::vector<std::string> voices = wanted.empty() ? split(p.voices) : all;
        for (const std::string& voice : voices) {
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(p.fs) + ", voice " + voice);
            ASSERT_TRUE(plain_name(voice));
            scratch_dir dir;
            if (!speak(dir, voice, p.fs, std::string(p.name) == "noise suppressor")) {
                std::printf("[ SKIPPED  ] voice %s: espeak-ng cannot speak it\n", voice.c_str());
                continue;
            }
            const std::string cmd =
                "cd '" + dir.path.string() + "' && (" + p.chain + ") 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) {
                std::printf("[ SKIPPED  ] %s at %d: this sox cannot run it\n", p.name, p.fs);
                break;
            }
            const std::vector<short> ref = read_pcm(dir.path / "in.raw");
            const std::vector<short> proc = read_pcm(dir.path / "out.raw");
            const delay_estimate plain = estimate(ref, proc, p.fs);
            ASSERT_EQ(plain.outcome, delay_outcome::found)
                << delay_refusal_reason(plain.outcome) << ", confidence " << plain.confidence;
            EXPECT_GE(plain.confidence, DELAY_CONFIDENCE_THRESHOLD);
            EXPECT_LE(plain.confidence, 1.0f);
            EXPECT_EQ(plain.drift_ppm, 0.0); // the delay holds: no drift is told
            const long top = plain_top(ref, proc, plain.lag, p.fs / 400);
            EXPECT_LE(std::labs(top - plain.lag), 2) << "plain top " << top;
            for (long added :
                 {3L, -5L, static_cast<long>(p.fs) / 40, -static_cast<long>(p.fs) / 25}) {
                const delay_estimate e = estimate(ref, delayed(proc, added), p.fs);
                ASSERT_EQ(e.outcome, delay_outcome::found)
                    << "added " << added << ": " << delay_refusal_reason(e.outcome);
                EXPECT_EQ(e.lag - added, plain.lag) << "added " << added;
                EXPECT_EQ(e.drift_ppm, 0.0) << "added " << added;
            }
        }
    }
}

// A delayed pair mixed with more and more of an unrelated noise: the confidence never rises,
// and it ends below the threshold.
TEST(DelaySpeech, ConfidenceFallsAsUnrelatedNoiseGrows) {
    for (int fs : {8000, 48000}) {
        SCOPED_TRACE("fs " + std::to_string(fs));
        const std::vector<short> ref = speech_like(fs, 4.0, 31);
        const std::vector<short> late = delayed(ref, fs / 100);
        const std::vector<short> hiss = noise(late.size(), 8000, 32);
        float previous = 2.0f;
        for (double share : {0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
            std::vector<short> proc(late.size());
            for (std::size_t i = 0; i < proc.size(); ++i) {
                const double v = (late[i] + share * hiss[i]) / (1.0 + share);
                proc[i] = static_cast<short>(std::lround(v));
            }
            const delay_estimate e = estimate(ref, proc, fs);
            EXPECT_LE(e.confidence, previous) << "noise share " << share;
            previous = e.confidence;
        }
        EXPECT_LT(previous, DELAY_CONFIDENCE_THRESHOLD);
    }
}
