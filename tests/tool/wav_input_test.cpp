// WAV input end to end: a WAV file measures exactly as its raw payload, and every file the
// tool refuses ends the run with its message, status 1 and nothing appended.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// A small WAV writer: chunks are laid out exactly as given, so tests can build damaged ones.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

std::string le32(std::uint32_t v) {
    return le16(v & 0xffff) + le16(v >> 16);
}

std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 != 0) {
        c += '\0';
    }
    return c;
}

// A chunk whose size field says `size` whatever its body holds; no pad byte.
std::string chunk_sized(const std::string& id, std::uint32_t size, const std::string& body) {
    return id + le32(size) + body;
}

std::string riff(const std::string& chunks) {
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string fmt_body(unsigned format, unsigned channels, std::uint32_t rate, unsigned bits) {
    const unsigned block = channels * bits / 8;
    return le16(format) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) +
           le16(bits);
}

std::string pcm_fmt(std::uint32_t rate, unsigned channels = 1, unsigned bits = 16) {
    return chunk("fmt ", fmt_body(1, channels, rate, bits));
}

// 00000001-0000-0010-8000-00aa00389b71 with `subformat` in its first field.
std::string extensible_fmt(std::uint32_t rate, unsigned subformat = 1) {
    const std::string guid_tail("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    return chunk("fmt ", fmt_body(0xFFFE, 1, rate, 16) + le16(22) + le16(16) + le32(4) +
                             le32(subformat) + guid_tail);
}

std::string pcm_bytes(const std::vector<short>& samples) {
    std::string bytes;
    for (short s : samples) {
        bytes += le16(static_cast<unsigned short>(s));
    }
    return bytes;
}

results_run run(const fs::path& dir, const std::string& ref, const std::string& proc,
                const std::string& rate) {
    return run_for_results(dir, {"-i", ref, "-o", proc, "-t", "r.txt", "-r", rate});
}

// Runs the WAV pair and the raw pair and expects the same console and entry, up to the names.
void expect_same_as_raw(const fs::path& dir, const std::string& ref, const std::string& proc,
                        const std::string& rate) {
    results_run wav = run(dir, ref, proc, rate);
    const results_run raw = run(dir, "ref.raw", "proc.raw", rate);
    ASSERT_EQ(raw.status, 0);
    EXPECT_EQ(wav.status, 0);
    for (std::string* text : {&wav.console, &wav.results}) {
        replace_all(*text, "ref.wav", "ref.raw");
        replace_all(*text, "proc.wav", "proc.raw");
    }
    EXPECT_EQ(wav.console, raw.console);
    EXPECT_EQ(wav.results, raw.results);
}

const char* const RATES[] = {"8000", "16000", "32000", "48000"};

// One header layout around a payload. `tail` is a loud stretch of noise longer than a frame:
// read as samples, it would add frames and change every band line.
struct layout {
    const char* name;
    std::string (*wrap)(std::uint32_t rate, const std::string& payload, const std::string& tail);
};

const layout LAYOUTS[] = {
    {"canonical_44_bytes",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(pcm_fmt(rate) + chunk("data", p));
     }},
    {"extensible",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(extensible_fmt(rate) + chunk("data", p));
     }},
    {"list_before_data",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(pcm_fmt(rate) + chunk("LIST", "INFOICMT" + le32(5) + "hello") +
                     chunk("data", p));
     }},
    {"chunks_before_fmt_and_odd_sizes",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(chunk("junk", "abc") + chunk("fact", le32(7)) + pcm_fmt(rate) +
                     chunk("odd ", "x") + chunk("data", p));
     }},
    {"fmt_with_extension_bytes",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(chunk("fmt ", fmt_body(1, 1, rate, 16) + le16(0)) + chunk("data", p));
     }},
    {"list_and_id3_after_data",
     [](std::uint32_t rate, const std::string& p, const std::string& tail) {
         return riff(pcm_fmt(rate) + chunk("data", p) + chunk("LIST", tail) + chunk("id3 ", tail));
     }},
    {"odd_data_size_then_list",
     [](std::uint32_t rate, const std::string& p, const std::string& tail) {
         return riff(pcm_fmt(rate) + chunk("data", p + "\x7f") + chunk("LIST", tail));
     }},
    {"empty_data_then_list",
     [](std::uint32_t rate, const std::string&, const std::string& tail) {
         return riff(pcm_fmt(rate) + chunk("data", "") + chunk("LIST", tail));
     }},
    {"streamed_size_ffffffff",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(pcm_fmt(rate) + chunk_sized("data", 0xFFFFFFFF, p));
     }},
    {"size_larger_than_file",
     [](std::uint32_t rate, const std::string& p, const std::string&) {
         return riff(pcm_fmt(rate) + chunk_sized("data", 0x7ffff000, p));
     }},
};

void PrintTo(const layout& l, std::ostream* os) {
    *os << l.name;
}

class WavLayout : public ::testing::TestWithParam<layout> {};

TEST_P(WavLayout, MeasuresExactlyAsItsRawPayloadAtEveryRate) {
    const layout& l = GetParam();
    const bool empty = std::string(l.name) == "empty_data_then_list";
    for (const char* rate : RATES) {
        SCOPED_TRACE(rate);
        scratch_dir dir;
        const auto fs_hz = static_cast<std::uint32_t>(std::stoul(rate));
        const std::size_t frame = fs_hz / 50;
        const std::string tail = pcm_bytes(noise(3 * frame, 30000, 9));
        const std::string ref = pcm_bytes(noise(4 * frame, 3000, 1));
        const std::string proc = pcm_bytes(noise(7 * frame + 5, 2000, 2));
        write_file(dir.path / "ref.raw", empty ? std::string() : ref);
        write_file(dir.path / "proc.raw", proc);
        write_file(dir.path / "ref.wav", l.wrap(fs_hz, ref, tail));
        write_file(dir.path / "proc.wav", l.wrap(fs_hz, proc, tail));
        if (empty) {
            // The processed payload must stay what it is, so only the reference is empty.
            write_file(dir.path / "proc.wav", riff(pcm_fmt(fs_hz) + chunk("data", proc)));
        }
        expect_same_as_raw(dir.path, "ref.wav", "proc.wav", rate);
        expect_same_as_raw(dir.path, "ref.wav", "proc.raw", rate);
        expect_same_as_raw(dir.path, "ref.raw", "proc.wav", rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, WavLayout, ::testing::ValuesIn(LAYOUTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavInput, TrailingChunkReadAsSamplesWouldShow) {
    // Guards the layouts above: with its header stripped, the LIST tail adds frames.
    scratch_dir dir;
    const std::string tail = pcm_bytes(noise(3 * 160, 30000, 9));
    const std::string ref = pcm_bytes(noise(4 * 160, 3000, 1));
    write_file(dir.path / "ref.raw", ref + tail);
    write_file(dir.path / "proc.raw", pcm_bytes(noise(7 * 160, 2000, 2)));
    const results_run with_tail = run(dir.path, "ref.raw", "proc.raw", "8000");
    write_file(dir.path / "ref.raw", ref);
    const results_run without = run(dir.path, "ref.raw", "proc.raw", "8000");
    EXPECT_NE(with_tail.results, without.results);
}

TEST(WavInput, RawFilesThatOnlyLookLikeRiffStayRaw) {
    // The first 12 bytes are read as 6 samples: 3 whole frames, all counted.
    scratch_dir dir;
    const std::string head = "RIFF" + le32(36) + "WAVX";
    const std::string body = pcm_bytes(noise(3 * 160 - 6, 3000, 3));
    write_file(dir.path / "a.raw", head + body);
    write_file(dir.path / "short.raw", "RIFF" + le32(36) + "WAV");
    const results_run r = run(dir.path, "a.raw", "a.raw", "8000");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find(" Frame:     2\r\n Done."), std::string::npos) << r.console;
    EXPECT_NE(r.results.find("=  +0.000043 dB  (  +0.00%)"), std::string::npos) << r.results;
    const results_run s = run(dir.path, "short.raw", "a.raw", "8000");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.console.find("Frame"), std::string::npos);
}

// The console of a run up to the end of the rate echo.
std::string echoes(const std::string& ref, const std::string& proc, const char* rate_echo) {
    return BANNER + "\nReference file:  " + ref + "\nEvaluated file:  " + proc +
           "\nResults text file: r.txt\n Sampling frequency = " + rate_echo + " Hz\n\n";
}

struct refused_case {
    const char* name;
    std::string ref; // file contents; a name ending in "/" makes a directory
    std::string proc;
    const char* rate;
    std::string message;
};

const std::string PAYLOAD = pcm_bytes(noise(800, 3000, 5));
const std::string GOOD_16K = riff(pcm_fmt(16000) + chunk("data", PAYLOAD));

std::string unsupported(const char* path, const char* format) {
    return std::string("Unsupported sample format in ") + path + " (" + format + ") !!\n";
}

// libsndfile's reasons, as its 1.2 release gives them.
const char* const NO_DATA = "Error in WAV file. No 'data' chunk marker.";

std::string damaged(const char* path, const char* reason = NO_DATA) {
    return std::string("Damaged audio file ") + path + ": " + reason + " !!\n";
}

std::string channels(const char* path, int count) {
    return std::string(path) + " has " + std::to_string(count) +
           " channels; choose one with -k !!\n";
}

std::vector<refused_case> refused_cases() {
    const std::string data = chunk("data", PAYLOAD);
    return {
        {"stereo", riff(pcm_fmt(16000, 2) + data), PAYLOAD, "16000", channels("ref.wav", 2)},
        {"unknown_codec", riff(chunk("fmt ", fmt_body(0x161, 1, 16000, 16) + le16(0)) + data),
         PAYLOAD, "16000",
         unsupported("ref.wav", "WAV (Microsoft), format 0x161 => Unknown format")},
        {"extensible_of_an_unknown_subformat", riff(extensible_fmt(16000, 0x55) + data), PAYLOAD,
         "16000", unsupported("ref.wav", "WAV (Microsoft), subformat 0x55")},
        {"rate_mismatch", riff(pcm_fmt(44100) + data), PAYLOAD, "16000",
         "Sampling frequency of ref.wav is 44100 Hz, not 16000 Hz !!\n"},
        {"rate_mismatch_at_8000", GOOD_16K, PAYLOAD, "8000",
         "Sampling frequency of ref.wav is 16000 Hz, not  8000 Hz !!\n"},
        {"channels_are_told_before_the_rate", riff(pcm_fmt(44100, 2) + data), PAYLOAD, "16000",
         channels("ref.wav", 2)},
        {"truncated_inside_fmt", GOOD_16K.substr(0, 30), PAYLOAD, "16000", damaged("ref.wav")},
        {"truncated_inside_data_header", GOOD_16K.substr(0, 40), PAYLOAD, "16000",
         damaged("ref.wav")},
        {"riff_wave_only", GOOD_16K.substr(0, 12), PAYLOAD, "16000", damaged("ref.wav")},
        {"no_data_chunk", riff(pcm_fmt(16000) + chunk("LIST", "INFO")), PAYLOAD, "16000",
         damaged("ref.wav")},
        {"no_fmt_chunk", riff(data), PAYLOAD, "16000", damaged("ref.wav")},
        {"data_before_fmt", riff(data + pcm_fmt(16000)), PAYLOAD, "16000", damaged("ref.wav")},
        {"fmt_too_short", riff(chunk("fmt ", fmt_body(1, 1, 16000, 16).substr(0, 14)) + data),
         PAYLOAD, "16000", damaged("ref.wav", "Error in WAV/W64/RF64 file. Short 'fmt ' chunk.")},
        {"extensible_fmt_too_short",
         riff(chunk("fmt ", fmt_body(0xFFFE, 1, 16000, 16) + le16(0)) + data), PAYLOAD, "16000",
         // libsndfile reads on into the data chunk for the rest of the extension
         unsupported("ref.wav", "WAV (Microsoft), subformat 0xF97C0000")},
        {"chunk_past_the_header_area",
         riff(pcm_fmt(16000) + chunk_sized("LIST", 70000, "INFO") + data), PAYLOAD, "16000",
         damaged("ref.wav")},
        {"processed_refused", GOOD_16K, riff(pcm_fmt(16000, 2) + data), "16000",
         channels("proc.wav", 2)},
        {"reference_refused_first", riff(pcm_fmt(8000) + data), riff(pcm_fmt(16000, 2) + data),
         "16000", "Sampling frequency of ref.wav is 8000 Hz, not 16000 Hz !!\n"},
        {"reference_unreadable", "/", GOOD_16K, "16000",
         "Error reading reference input file: ref.wav !!\n"},
        {"processed_unreadable_after_good_reference", GOOD_16K, "/", "16000",
         "Error reading evaluated input file: proc.wav !!\n"},
        {"reference_refused_before_processed_is_read", riff(pcm_fmt(16000, 3) + data), "/", "16000",
         channels("ref.wav", 3)},
    };
}

void PrintTo(const refused_case& c, std::ostream* os) {
    *os << c.name;
}

class WavRefused : public ::testing::TestWithParam<refused_case> {};

TEST_P(WavRefused, PrintsItsMessageAndAppendsNothing) {
    const refused_case& c = GetParam();
    scratch_dir dir;
    for (auto [name, bytes] : {std::pair{"ref.wav", &c.ref}, std::pair{"proc.wav", &c.proc}}) {
        if (*bytes == "/") {
            fs::create_directory(dir.path / name);
        } else {
            write_file(dir.path / name, *bytes);
        }
    }
    write_file(dir.path / "r.txt", "earlier\n");
    const tool_result r =
        run_tool(dir.path, {"-i", "ref.wav", "-o", "proc.wav", "-t", "r.txt", "-r", c.rate});
    const std::string rate_echo =
        std::string(c.rate).size() == 4 ? std::string(" ") + c.rate : std::string(c.rate);
    EXPECT_EQ(r.console, echoes("ref.wav", "proc.wav", rate_echo.c_str()) + c.message);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, WavRefused, ::testing::ValuesIn(refused_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of every appended output and the console of one run, at a thread count.
struct every_output {
    int status;
    std::string console, results, rows, record;
    bool operator==(const every_output&) const = default;
};

void PrintTo(const every_output& o, std::ostream* os) {
    *os << "status " << o.status << "\n" << o.console << o.results << o.rows << o.record;
}

every_output run_at(const fs::path& dir, const std::string& ref, const std::string& proc,
                    const char* threads) {
    for (const char* name : {"r.txt", "r.csv", "r.jsonl"}) {
        fs::remove(dir / name);
    }
    const tool_result r = run_tool(dir, {"-i", ref, "-o", proc, "-t", "r.txt", "-r", "8000", "-c",
                                         "r.csv", "-j", "r.jsonl", "--threads", threads});
    auto read = [&](const char* name) {
        return fs::exists(dir / name) ? read_file(dir / name) : std::string();
    };
    // The entry's first line is the command line, which names the thread count.
    return {r.status, r.console, after_first_line(read("r.txt")), read("r.csv"), read("r.jsonl")};
}

std::string int24_bytes(const std::string& pcm16) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < pcm16.size(); i += 2) {
        bytes += std::string(1, '\0') + pcm16.substr(i, 2);
    }
    return bytes;
}

std::string float_bytes(const std::string& pcm16) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < pcm16.size(); i += 2) {
        const auto x = static_cast<std::int16_t>(static_cast<unsigned char>(pcm16[i]) |
                                                 static_cast<unsigned char>(pcm16[i + 1]) << 8);
        const float v = static_cast<float>(x) / 32768.0f;
        char b[4];
        std::memcpy(b, &v, 4);
        bytes.append(b, 4);
    }
    return bytes;
}

// Every layout above, and the 24-bit and float codings the reader by place also reads, with
// signals long enough for the threads to start (1523 frames and part of one): the same bytes
// at 1, 2 and 8 threads, those of the raw payload at 1. A file of two data chunks, the first
// of odd size (one reader takes the first, another the last) is refused with one message at
// every thread count.
TEST(WavInput, EveryLayoutGivesTheSameBytesAtEveryThreadCount) {
    scratch_dir dir;
    const std::string tail = pcm_bytes(noise(3 * 160, 30000, 9));
    const std::string ref = pcm_bytes(noise(1523 * 160 + 77, 3000, 1));
    std::string proc = ref;
    for (std::size_t i = 0; i < proc.size(); i += 2 * 160 * 7) {
        proc[i + 1] = static_cast<char>(proc[i + 1] / 2); // some frames quieter
    }
    write_file(dir.path / "ref.raw", ref);
    write_file(dir.path / "proc.raw", proc);
    const every_output raw = run_at(dir.path, "ref.raw", "proc.raw", "1");
    ASSERT_EQ(raw.status, 0) << raw.console;
    auto as_raw = [](every_output o) {
        for (std::string* text : {&o.console, &o.results, &o.rows, &o.record}) {
            replace_all(*text, "ref.wav", "ref.raw");
            replace_all(*text, "proc.wav", "proc.raw");
        }
        return o;
    };
    auto expect_layout = [&](const std::string& name, const std::string& ref_wav,
                             const std::string& proc_wav) {
        SCOPED_TRACE(name);
        write_file(dir.path / "ref.wav", ref_wav);
        write_file(dir.path / "proc.wav", proc_wav);
        for (const auto& [r, p] :
             {std::pair{"ref.wav", "proc.wav"}, std::pair{"ref.wav", "proc.raw"},
              std::pair{"ref.raw", "proc.wav"}}) {
            SCOPED_TRACE(std::string(r) + " " + p);
            const every_output one = run_at(dir.path, r, p, "1");
            EXPECT_EQ(as_raw(one), raw);
            for (const char* threads : {"2", "8"}) {
                SCOPED_TRACE(threads);
                EXPECT_EQ(run_at(dir.path, r, p, threads), one);
            }
        }
    };
    for (const layout& l : LAYOUTS) {
        if (std::string(l.name) != "empty_data_then_list") {
            expect_layout(l.name, l.wrap(8000, ref, tail), l.wrap(8000, proc, tail));
        }
    }
    expect_layout("int24", riff(pcm_fmt(8000, 1, 24) + chunk("data", int24_bytes(ref))),
                  riff(pcm_fmt(8000, 1, 24) + chunk("data", int24_bytes(proc))));
    const std::string float_fmt = chunk("fmt ", fmt_body(3, 1, 8000, 32) + le16(0));
    const std::string fact = chunk("fact", le32(static_cast<std::uint32_t>(ref.size() / 2)));
    expect_layout("float32", riff(float_fmt + fact + chunk("data", float_bytes(ref))),
                  riff(float_fmt + fact + chunk("data", float_bytes(proc))));

    const std::string two_chunks =
        riff(pcm_fmt(8000) + chunk("data", ref.substr(0, 4001)) + chunk("data", ref.substr(4001)));
    write_file(dir.path / "two.wav", two_chunks);
    for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(threads);
        const every_output r = run_at(dir.path, "two.wav", "proc.raw", threads);
        EXPECT_EQ(r.status, 1);
        const std::string message =
            "Damaged audio file two.wav: it holds more than one data chunk !!\n";
        ASSERT_GE(r.console.size(), message.size());
        EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message);
        EXPECT_EQ(r.results, "");
    }
}

// WAV files written by sox, plain and streamed through a pipe (whose data size is a
// placeholder larger than the file), measure as their raw payloads.
TEST(WavFromSox, MeasuresAsTheRawPayloadAtEveryRate) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox is not installed";
    }
    for (const char* rate : RATES) {
        SCOPED_TRACE(rate);
        scratch_dir dir;
        const std::size_t frame = std::stoul(rate) / 50;
        write_file(dir.path / "ref.raw", pcm_bytes(noise(6 * frame + 3, 4000, 7)));
        write_file(dir.path / "proc.raw", pcm_bytes(noise(9 * frame, 2500, 8)));
        const std::string raw_in = std::string("-t raw -r ") + rate + " -e signed -b 16 -c 1 ";
        const std::string cd = "cd '" + dir.path.string() + "' && ";
        for (const char* name : {"ref", "proc"}) {
            const std::string n(name);
            const std::string cmd = cd + "sox " + raw_in + n + ".raw " + n + ".wav && " + "sox " +
                                    raw_in + n + ".raw --comment 'lorvenk test' " + n +
                                    "_c.wav && cat " + n + ".raw | sox -q " + raw_in +
                                    "- -t wav - > " + n + "_s.wav 2>/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        expect_same_as_raw(dir.path, "ref.wav", "proc.wav", rate);
        fs::rename(dir.path / "ref_c.wav", dir.path / "ref.wav");
        fs::rename(dir.path / "proc_s.wav", dir.path / "proc.wav");
        expect_same_as_raw(dir.path, "ref.wav", "proc.wav", rate);
        fs::rename(dir.path / "ref_s.wav", dir.path / "ref.wav");
        fs::rename(dir.path / "proc_c.wav", dir.path / "proc.wav");
        expect_same_as_raw(dir.path, "ref.wav", "proc.wav", rate);
    }
}

} // namespace
