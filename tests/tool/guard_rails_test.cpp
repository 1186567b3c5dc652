// Common mistakes through the built tool: each gets a message that names what went wrong, the
// status it always had, and changes no file that the run refuses to write. Rates from the
// headers of audio files, raw inputs still refused without -r.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sound_file_writer.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string ECHO_AB_R = "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
                              "Results text file: r.txt\n Sampling frequency = 16000 Hz\n\n";
const std::string NO_SUCH = "No such file or directory";

// 2 s of noise at 16000 Hz, and a processed signal a little quieter; also cut to 1.5 s, and
// to 2 s less half a frame.
void prepare(const fs::path& dir) {
    const std::vector<short> a = noise(32000, 8000, 38);
    std::vector<short> b(a.size());
    for (std::size_t n = 0; n < a.size(); ++n) {
        b[n] = static_cast<short>(a[n] / 2);
    }
    write_pcm(dir / "a.raw", a);
    write_pcm(dir / "b.raw", b);
    write_pcm(dir / "cut.raw", std::vector<short>(b.begin(), b.begin() + 24000));
    write_pcm(dir / "nearly.raw", std::vector<short>(b.begin(), b.end() - 160));
    write_with_sndfile(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, a);
    write_with_sndfile(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, b);
    write_with_sndfile(dir / "b48.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, b);
    write_with_sndfile(dir / "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, b);
    fs::create_directory(dir / "sub");
}

struct mistake {
    const char* name;
    std::vector<std::string> args;
    std::string out; // standard output after the banner
    std::string err; // standard error; {dir} is the run's folder
    int status;
    std::vector<std::string> absent; // files the run must not have created
    bool entry;                      // r.txt holds an entry: else it is empty or absent
};

std::vector<mistake> mistakes() {
    const std::vector<std::string> run = {"-i", "a.raw", "-o", "b.raw",
                                          "-t", "r.txt", "-r", "16000"};
    return {
        {"misspelt_long_option",
         with(run, {"--wide-rang"}),
         ECHO_AB_R + "Unknown option --wide-rang; did you mean --wide-range?\n\n" + USAGE,
         "",
         2,
         {},
         false},
        {"misspelt_long_option_alone",
         {"--refrence", "a.raw"},
         "Unknown option --refrence; did you mean --reference?\n\n" + USAGE,
         "",
         2,
         {"r.txt"},
         false},
        {"unknown_long_option_with_a_value",
         with(run, {"--frobnicate=3"}),
         ECHO_AB_R + "Unknown option --frobnicate; -h lists every option.\n\n" + USAGE,
         "",
         2,
         {},
         false},
        {"missing_reference_relative",
         {"-i", "corpus/ref16/s01_en.wav", "-o", "b.raw", "-t", "r.txt", "-r", "16000"},
         "Error opening reference input file: corpus/ref16/s01_en.wav !!\n",
         "Reason: " + NO_SUCH + " (the path is relative to {dir})\n",
         1,
         {"r.txt"},
         false},
        {"missing_reference_absolute",
         {"-i", "/nonexistent/a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "16000"},
         "Error opening reference input file: /nonexistent/a.raw !!\n",
         "Reason: " + NO_SUCH + "\n",
         1,
         {"r.txt"},
         false},
        {"results_in_a_missing_folder",
         {"-i", "a.raw", "-o", "b.raw", "-t", "ro/results.txt", "-r", "16000"},
         "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
         "Error opening results text file: ro/results.txt !!\n",
         "Reason: " + NO_SUCH + " (the path is relative to {dir})\n",
         1,
         {"ro"},
         false},
        {"reference_a_folder",
         {"-i", "sub", "-o", "b.raw", "-t", "r.txt", "-r", "16000"},
         "\nReference file:  sub\nEvaluated file:  b.raw\nResults text file: r.txt\n Sampling "
         "frequency = 16000 Hz\n\nError reading reference input file: sub !!\n",
         "Reason: Is a directory (the path is relative to {dir})\n",
         1,
         {},
         false},
        {"quiet_missing_processed",
         {"-q", "-i", "a.raw", "-o", "gone.raw", "-t", "r.txt", "-r", "16000"},
         "",
         "Error opening evaluated input file: gone.raw !!\nReason: " + NO_SUCH +
             " (the path is relative to {dir})\n",
         1,
         {"r.txt"},
         false},
        {"single_hyphen_threads",
         {"-i", "a.raw", "-o", "b.raw", "-r", "16000", "-threads", "4", "-q"},
         "",
         "",
         0,
         {},
         false},
        {"flags_of_a_file_named_like_an_option",
         with(run, {"-c", "--tag"}),
         "",
         "Warning: the file of -c is --tag, which is an option's name; the file is given that "
         "name.\n",
         0,
         {},
         true},
        {"cut_processed_noted",
         {"-i", "a.raw", "-o", "cut.raw", "-t", "r.txt", "-r", "16000", "-q"},
         "",
         "",
         0,
         {},
         true},
        {"raw_without_rate",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt"},
         "\nReference file:  a.raw\nEvaluated file:  b.raw\nResults text file: r.txt\n "
         "Incorrect sampling frequency specified.\n\n" +
             USAGE,
         "",
         2,
         {},
         false},
        {"wav_and_raw_without_rate",
         {"-i", "a.wav", "-o", "b.raw", "-t", "r.txt"},
         "\nReference file:  a.wav\nEvaluated file:  b.raw\nResults text file: r.txt\n "
         "No sampling frequency: b.raw has no header that gives one; give it with -r\n"
         "Incorrect sampling frequency specified.\n\n" +
             USAGE,
         "",
         2,
         {},
         false},
        {"wavs_of_two_rates_without_rate",
         {"-i", "a.wav", "-o", "b48.wav", "-t", "r.txt"},
         "\nReference file:  a.wav\nEvaluated file:  b48.wav\nResults text file: r.txt\n "
         "No sampling frequency: the headers give 16000 Hz (a.wav) and 48000 Hz (b48.wav); "
         "give it with -r\n"
         "Incorrect sampling frequency specified.\n\n" +
             USAGE,
         "",
         2,
         {},
         false},
    };
}

class Mistakes : public ::testing::TestWithParam<mistake> {};

TEST_P(Mistakes, NameTheCauseKeepTheStatusAndTouchNothingRefused) {
    const mistake& m = GetParam();
    scratch_dir dir;
    prepare(dir.path);
    const split_run r = run_split(dir.path, m.args);
    std::string err = m.err;
    replace_all(err, "{dir}", fs::canonical(dir.path).string());
    EXPECT_EQ(r.status, m.status);
    if (!m.out.empty() || m.status != 0) {
        EXPECT_EQ(r.out, m.out.empty() ? m.out : BANNER + m.out);
    }
    EXPECT_EQ(r.err, err);
    for (const std::string& absent : m.absent) {
        EXPECT_FALSE(fs::exists(dir.path / absent)) << absent;
    }
    const bool has_entry = fs::exists(dir.path / "r.txt") && !read_file(dir.path / "r.txt").empty();
    EXPECT_EQ(has_entry, m.entry);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mistakes, ::testing::ValuesIn(mistakes()),
                         [](const ::testing::TestParamInfo<mistake>& info) {
                             return std::string(info.param.name);
                         });

// A single hyphen before a long name is the letter, as the rules say: the entry goes to the
// file "4", and a warning says how the words were read.
TEST(GuardRails, SingleHyphenBeforeALongNameIsTheLetterWithAWarning) {
    scratch_dir dir;
    prepare(dir.path);
    struct reading {
        std::string word, value, letter, name;
    };
    for (const reading& w : std::vector<reading>{{"-threads", "4", "-t", "threads"},
                                                 {"-tag", "codec=x", "-t", "tag"},
                                                 {"-channel", "2", "-c", "channel"}}) {
        const split_run r = run_split(dir.path, {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r",
                                                 "16000", w.word, w.value});
        EXPECT_EQ(r.status, 0) << w.word;
        EXPECT_EQ(r.err, "Warning: " + w.word + " is read as " + w.letter + " with the value " +
                             w.value + "; the option --" + w.name + " takes two hyphens.\n");
        EXPECT_TRUE(fs::exists(dir.path / w.value)) << w.word;
    }
    // The letter's own long name after one hyphen means what it says: no warning.
    const split_run own =
        run_split(dir.path, {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-rate", "16000"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.err, "");
}

// Signals of different lengths: a note with both lengths and the frames read, and both
// lengths in the JSON record; none within one frame, none with -q.
TEST(GuardRails, DifferentLengthsAreNotedAndRecorded) {
    scratch_dir dir;
    prepare(dir.path);
    const split_run cut = run_split(
        dir.path, {"-i", "a.raw", "-o", "cut.raw", "-t", "r.txt", "-r", "16000", "-j", "r.jsonl"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "Note: the reference holds 32000 samples (2.00 s), the processed signal "
                       "24000 (1.50 s); 75 frames were read, as many as the shorter holds.\n");
    const std::string record = read_file(dir.path / "r.jsonl");
    EXPECT_NE(record.find("\"frames_read\":75,\"frames_analysed\":75,\"reference_samples\":32000,"
                          "\"processed_samples\":24000,\"selection\""),
              std::string::npos)
        << record;
    // The same from audio files, whose headers give the length.
    write_with_sndfile(dir.path / "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                       read_pcm(dir.path / "cut.raw"));
    const split_run wav = run_split(dir.path, {"-i", "cut.wav", "-o", "a.wav", "-t", "r.txt"});
    EXPECT_EQ(wav.err, "Note: the reference holds 24000 samples (1.50 s), the processed signal "
                       "32000 (2.00 s); 75 frames were read, as many as the shorter holds.\n");

    // A pair of a list, named as a failed pair is.
    write_file(dir.path / "l.tsv", "a.raw\tb.raw\na.raw\tcut.raw\n");
    const split_run listed =
        run_split(dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "16000"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "Pair on line 2 of l.tsv (a.raw, cut.raw): Note: the reference holds "
                          "32000 samples (2.00 s), the processed signal 24000 (1.50 s); 75 frames "
                          "were read, as many as the shorter holds.\n");
    EXPECT_EQ(run_split(dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "16000", "-q"}).err,
              "");

    fs::remove(dir.path / "r.jsonl");
    const split_run nearly = run_split(dir.path, {"-i", "a.raw", "-o", "nearly.raw", "-t", "r.txt",
                                                  "-r", "16000", "-j", "r.jsonl"});
    EXPECT_EQ(nearly.err, "");
    EXPECT_EQ(read_file(dir.path / "r.jsonl").find("reference_samples"), std::string::npos);
}

// Without -r, the rate of both headers: the entry is that of the same run with -r; a preset
// follows it.
TEST(GuardRails, RateFromTheHeadersOfAudioFiles) {
    scratch_dir dir;
    prepare(dir.path);
    const results_run given =
        run_for_results(dir.path, {"-i", "a.wav", "-o", "b.flac", "-t", "r.txt", "-r", "16000"});
    const results_run taken =
        run_for_results(dir.path, {"-i", "a.wav", "-o", "b.flac", "-t", "r.txt"});
    EXPECT_EQ(taken.status, 0);
    EXPECT_EQ(after_first_line(taken.results), after_first_line(given.results));
    EXPECT_NE(taken.console.find("Results text file: r.txt\n Sampling frequency = 16000 Hz, from "
                                 "the headers of the audio files\n\n Frame:"),
              std::string::npos)
        << taken.console;

    const results_run preset =
        run_for_results(dir.path, {"-i", "a.wav", "-o", "b.wav", "-t", "r.txt", "-b", "telephone"});
    EXPECT_EQ(preset.status, 0);
    EXPECT_NE(preset.console.find("Frequency bands: 300,3400,8000 Hz (telephone)\n"),
              std::string::npos)
        << preset.console;

    // A list of pairs whose every file is an audio file at one rate, from a folder below.
    write_file(dir.path / "sub" / "l.tsv", "../a.wav\t../b.wav\n../a.wav\t../b.flac\n");
    const split_run listed = run_split(dir.path / "sub", {"--pairs", "l.tsv", "-t", "r.txt"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("Sampling frequency = 16000 Hz, from the headers"),
              std::string::npos);
    write_file(dir.path / "sub" / "l.tsv", "../a.wav\t../b.wav\n../a.raw\t../b.raw\n");
    const split_run mixed = run_split(dir.path / "sub", {"--pairs", "l.tsv", "-t", "r2.txt"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.out.find("Incorrect sampling frequency specified.\n\n" + USAGE),
              std::string::npos);
}

// A list run from a folder below the files: relative paths are taken from the working
// folder, and a pair that fails tells the reason and the folder.
TEST(GuardRails, PairsFromASubfolderTellTheReason) {
    scratch_dir dir;
    prepare(dir.path);
    write_file(dir.path / "sub" / "l.tsv", "a.raw\tb.raw\n");
    const split_run r =
        run_split(dir.path / "sub", {"--pairs", "l.tsv", "-t", "r.txt", "-r", "16000", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Pair on line 1 of l.tsv (a.raw, b.raw): Error opening reference input "
                     "file: a.raw !!\nReason: No such file or directory (the path is relative "
                     "to " +
                         fs::canonical(dir.path / "sub").string() + ")\n1 of 1 pairs failed\n");
    EXPECT_EQ(read_file(dir.path / "sub" / "r.txt"), "");
}

} // namespace

namespace {

// A preset's edges are told rounded to 0.1 Hz; the few-bins warning gives way to a note that
// the wide-range figure covers the band where -w is given.
TEST(GuardRails, PresetEdgesInTenthsAndFewBinsWithWideRange) {
    scratch_dir dir;
    prepare(dir.path);
    const split_run octave = run_split(
        dir.path, {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "16000", "-b", "octave"});
    EXPECT_NE(octave.out.find("Frequency bands: 177.8,354.8,707.9,1412.5,2818.4,5623.4,8000 Hz "
                              "(octave)\n"),
              std::string::npos)
        << octave.out;
    const std::vector<std::string> narrow = {"-i",    "a.raw", "-o",    "b.raw", "-t",
                                             "r.txt", "-r",    "16000", "-b",    "200,300,8000"};
    const std::string line = "band  1 (  200 Hz -   300 Hz) holds only 3 bins of 31.25 Hz in the "
                             "entry's analysis; ";
    EXPECT_EQ(run_split(dir.path, narrow).err,
              "Warning: " + line + "-w gives it 51 bins of 1.95 Hz\n");
    EXPECT_EQ(run_split(dir.path, with(narrow, {"-w"})).err,
              "Note: " + line + "its wide-range figure, of 51 bins of 1.95 Hz, covers it\n");
}

} // namespace
