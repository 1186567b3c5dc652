#include "tool_run.h"

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

const std::string BANNER = "===================================================================\n"
                           "Trelmoric tool, V1.0\n"
                           "------------------------------------------\n"
                           "===================================================================\n";

const std::string USAGE =
    " Usage: lorvenk  -i original_f  -o processed_f  -t results_f  -r Fs  [-v VAD_f]\n\n"
    "    -i original_f  - reference binary file\n"
    "    -o processed_f - evaluated binary file\n"
    "    -t results_f   - results text file\n"
    "    -r Fs          - sampling frequency [8000, 16000, 32000, 48000] in Hz\n"
    "    -v VAD_f       - VAD Flag binary file (One 16 Bits Flag per Frame), optional\n";

const std::string FURTHER_OPTIONS =
    "\n"
    "Further options:\n"
    "    -b, --bands EDGES       - band upper edges in Hz for this run, e.g. 300,3400,8000\n"
    "    -c, --csv csv_f         - CSV rows of the run's figures, appended\n"
    "    -j, --json json_f       - one JSON Lines record of the run, appended\n"
    "    -p, --trace trace_f     - per-frame trace in CSV, created or replaced\n"
    "    -g, --picture picture_f - picture of the gain per band in SVG, created or replaced\n"
    "    -d, --delay N|auto[:MS] - the processed signal runs N samples late; auto finds N\n"
    "    -k, --channel N         - channel N, from 1, of every multi-channel audio file\n"
    "    -q, --quiet             - nothing on success; on failure its message, on stderr\n"
    "    -w, --wide-range        - wide-range figures too: Blackman-Harris frames, no floor\n"
    "    --resolution HZ         - wide-range bins of at most HZ (default 2; turns -w on)\n"
    "    --threads N             - analyse on N threads, 1 to 64 (default: CPUs, at most 64)\n"
    "    --lock-timeout S        - wait at most S seconds for a locked output (default: 60)\n"
    "    --tag KEY=VALUE         - tag the run's entry and records; repeatable, each KEY once\n"
    "    --pairs LIST            - a run per line of LIST: REF, PROC [, VAD], split by tabs\n"
    "    -h, --help              - this text (as the first argument)\n"
    "    --version               - the version (as the first argument)\n"
    "    -r Fs also takes 11025, 12000, 22050, 24000, 44100, 88200 and 96000 Hz\n"
    "    --reference, --processed, --results, --rate, --vad: long forms of -i -o -t -r -v\n"
    "    A long option takes its value as the next word or after \"=\": --rate=16000\n"
    "    \"-\" as results_f, csv_f, json_f or trace_f is standard output, and the console\n"
    "    then goes to standard error; only one of them may be \"-\"\n"
    "    \"-\" as original_f, processed_f, VAD_f or LIST is standard input, for one of them\n"
    "    lorvenk summary|check|report RECORDS...: the figures of many runs' -j records;\n"
    "    each has -h\n"
    "\n"
    "Exit status:\n"
    "    0 - the run completed: its entry and records were appended (or help was shown)\n"
    "    1 - the run, or a pair of --pairs, failed: its message names the cause\n"
    "    2 - the command line was malformed: the usage text was printed; or a line of --pairs\n"
    "        was malformed: its message names the line\n";

void exec_tool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string name = "lorvenk";
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    execv(LORVENK_BINARY, argv.data());
    _exit(127);
}

tool_result run_tool(const fs::path& workdir, const std::vector<std::string>& args) {
    const fs::path out_path = workdir / ".console";
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (chdir(workdir.c_str()) != 0) {
            _exit(127);
        }
        const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) {
            _exit(127);
        }
        exec_tool(args);
    }
    int wstatus = 0;
    struct rusage usage {};
    wait4(pid, &wstatus, 0, &usage);
    tool_result result;
    result.peak_kb = usage.ru_maxrss;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.console = read_file(out_path);
    fs::remove(out_path);
    return result;
}

split_run run_split(const fs::path& dir, const std::vector<std::string>& args,
                    const std::string& input) {
    const fs::path out = dir / ".out";
    const fs::path err = dir / ".err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in_fd = input.empty() ? 0 : open((dir / input).c_str(), O_RDONLY);
        if (chdir(dir.c_str()) != 0 || out_fd < 0 || err_fd < 0 || in_fd < 0 ||
            dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || dup2(in_fd, 0) < 0) {
            _exit(127);
        }
        exec_tool(args);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    split_run r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), read_file(out),
                read_file(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

results_run run_for_results(const fs::path& workdir, const std::vector<std::string>& args) {
    const fs::path results = workdir / "r.txt";
    fs::remove(results);
    const tool_result r = run_tool(workdir, args);
    return {r.status, r.console, fs::exists(results) ? read_file(results) : ""};
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_pcm(const fs::path& path, const std::vector<short>& samples) {
    std::string bytes;
    for (short s : samples) {
        const auto u = static_cast<unsigned short>(s);
        bytes.push_back(static_cast<char>(u & 0xff));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    write_file(path, bytes);
}

std::vector<short> noise(std::size_t count, int amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-amplitude, amplitude);
    std::vector<short> s(count);
    for (short& v : s) {
        v = static_cast<short>(dist(rng));
    }
    return s;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string echoed_command(const std::vector<std::string>& args) {
    std::string line = "lorvenk ";
    for (const std::string& a : args) {
        line += a + ' ';
    }
    return line;
}

std::string after_first_line(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

std::string frame_counter(int frames) {
    std::string s;
    char buf[32];
    for (int f = 0; f < frames; ++f) {
        std::snprintf(buf, sizeof buf, " Frame:%6d\r", f);
        s += buf;
    }
    return s;
}

scratch_dir::scratch_dir() {
    static std::atomic<int> counter{0};
    std::string name = "t";
    name += std::to_string(getpid());
    name += '_';
    name += std::to_string(counter++);
    path = fs::path(LORVENK_SCRATCH_ROOT) / name;
    fs::remove_all(path);
    fs::create_directories(path);
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

fs::path golden_dir() {
    return fs::path(LORVENK_GOLDEN_DIR);
}

std::vector<golden_run> golden_runs() {
    std::vector<golden_run> runs;
    std::ifstream in(golden_dir() / "cases.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) {
            f.push_back(field);
        }
        if (f.size() >= 5) {
            runs.push_back({f[0], f[1], f[2], f[3], f[4] == "-" ? std::string() : f[4]});
        }
    }
    return runs;
}

std::vector<std::int16_t> read_pcm(const fs::path& path) {
    const std::string bytes = read_file(path);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}
