#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Runs the built tool as "lorvenk" with `args`, in `workdir`, and captures its standard output.
struct tool_result {
    int status;
    std::string console;
    long peak_kb; // the process's peak resident memory
};

// A run's status and console, and the results file r.txt it left in `workdir` (empty when it
// left none); an r.txt of an earlier run is removed first.
struct results_run {
    int status;
    std::string console;
    std::string results;
};
results_run run_for_results(const std::filesystem::path& workdir,
                            const std::vector<std::string>& args);

// Every `from` in `text` replaced by `to`.
void replace_all(std::string& text, const std::string& from, const std::string& to);

// In a child process: replaces it with the built tool, invoked as "lorvenk" with `args`.
[[noreturn]] void exec_tool(const std::vector<std::string>& args);

tool_result run_tool(const std::filesystem::path& workdir, const std::vector<std::string>& args);

// A run's status and its two streams, each read on its own.
struct split_run {
    int status;
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the tool in `dir` with its standard output and standard error in two files, and its
// standard input from `input` (relative to `dir`) where one is named.
split_run run_split(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::string& input = std::string());

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
void write_pcm(const std::filesystem::path& path, const std::vector<short>& samples);

// Uniform noise in [-amplitude, amplitude], the same for the same seed.
std::vector<short> noise(std::size_t count, int amplitude, unsigned seed);

// `args` followed by `more`.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more);

// The first line of a results entry for `args`, without its newline: the command as given.
std::string echoed_command(const std::vector<std::string>& args);

// `text` from its second line on (empty when it has a single line).
std::string after_first_line(const std::string& text);

// The console's frame counter for frames 0 .. frames-1.
std::string frame_counter(int frames);

// A fresh empty folder under the build tree, removed on destruction.
struct scratch_dir {
    std::filesystem::path path;
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

// The golden data copied into the repository.
std::filesystem::path golden_dir();

// One row of the golden runs: its name, rate and files (relative to golden_dir()); `flags`
// is empty for a run without a flag file.
struct golden_run {
    std::string id;
    std::string rate;
    std::string reference;
    std::string processed;
    std::string flags;
};
std::vector<golden_run> golden_runs();

// The 16-bit little-endian samples of a file, as write_pcm writes them (a trailing odd byte
// dropped).
std::vector<std::int16_t> read_pcm(const std::filesystem::path& path);

// The banner and the usage text as the tool prints them.
extern const std::string BANNER;
extern const std::string USAGE;
// What -h prints after the usage text.
extern const std::string FURTHER_OPTIONS;
// The header line of every CSV results file; inline, so that constants of the tests that build
// on it are initialised after it.
inline const std::string CSV_COLUMNS =
    "reference,processed,vad,fs,frames_read,frames_analysed,band,low_hz,high_hz,ratio,gain_db,"
    "change_percent,ratio_precise,gain_db_precise,ref_level_dbfs,proc_level_dbfs,"
    "ref_floor_frames,delay_samples,channel,delay_confidence,tags,gain_db_wide,"
    "ref_level_dbfs_wide,proc_level_dbfs_wide,wide_frames\n";
