// Hostile command lines end to end: every file of the folder is compared byte for byte before
// and after the run, so a case passes only when the run changed exactly the files it names,
// and left nothing else behind (no temporary file, no console text inside a file).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// Two frames of silence at 8000 Hz: every band energy sits on its floor, so each figure below
// is worked by hand. The ratio is 1: 10 log10(1 + 0.00001) = +0.000043 dB, +0.00 %; a frame's
// level is 10 log10(0.03f) = -15.228788 dB.
const std::string SILENCE(2 * 320, '\0');
const std::string TWO_FLAGS("\x01\x00\x01\x00", 4);
const std::string WAV_FLAGS =
    std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(24, '\0');

const std::string EARLIER = "earlier entry\n";
const std::string OLD_RECORD = "old record\n";
const std::string OLD_TRACE = "old trace\n";
const std::string OLD_PICTURE = "<svg>old picture</svg>\n";

const std::string REF_ECHO = "\nReference file:  a.raw\n";
const std::string PROC_ECHO = "Evaluated file:  b.raw\n";
const std::string RATE_ECHO = "Sampling frequency =  8000 Hz\n\n";
const std::string ECHOES = REF_ECHO + PROC_ECHO + "Results text file: R.txt\n " + RATE_ECHO;
const std::string DONE = "\n Done.\n\n";
// The frame counter of the two frames, on the console before what the run writes after them.
const std::string COUNTED = " Frame:     0\r Frame:     1\r";
const std::string BAND_LINE =
    "Ener Ratio (Out/In) for critical band  0 (    0 Hz -  4000 Hz) =  +0.000043 dB  (  +0.00%)\n";
const std::string SEPARATOR = "\n" + std::string(126, '-') + "\n\n";
const std::string CSV_HEADER = CSV_COLUMNS;
const std::string OLD_ROWS = CSV_HEADER + "old rows\n";
// Silent signals: a precise ratio of 1, no level, both frames at the floor.
const std::string CSV_ROW =
    "a.raw,b.raw,,8000,2,2,0,0,4000,1,0.000043,0.00,1,0.000000,,,2,,,,,,,,\n";
const std::string JSON_LINE =
    "{\"tool\":\"lorvenk\",\"version\":\"1.0.0\",\"reference\":\"a.raw\",\"processed\":\"b.raw\","
    "\"vad\":null,\"fs\":8000,\"frames_read\":2,\"frames_analysed\":2,\"selection\":\"all\","
    "\"delay_samples\":null,\"delay_confidence\":null,\"bands\":[{\"band\":0,\"low_hz\":0,\"high_"
    "hz\":4000,\"ratio\":1,\"gain_db\":0.000043,"
    "\"change_percent\":0.00,\"ratio_precise\":1,\"gain_db_precise\":0.000000,"
    "\"ref_level_dbfs\":null,\"proc_level_dbfs\":null,\"ref_floor_frames\":2}]}\n";
const std::string TRACE =
    "frame,time_s,active,ref_db_0,proc_db_0,gain_db_0,ref_dbfs_0,proc_dbfs_0\n"
    "0,0.00,1,-15.228788,-15.228788,0.000000,,\n"
    "1,0.02,1,-15.228788,-15.228788,0.000000,,\n";
const std::string MISSING_FLAGS =
    "Warning: execution terminated caused by missing data in the VAD file:\n"
    "         the VAD file must have the same length as the # of Frames!\n";
// Stands for a whole SVG picture in an expected console or file.
const std::string PICTURE = "\x01picture\x01";

using words = std::vector<std::string>;

// The base run, then `more`.
words run_with(const words& more) {
    return with({"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000"}, more);
}

std::string entry(const std::string& line, const char* selection = "For all Frames") {
    return line + "\n" + selection + "\n" + BAND_LINE + SEPARATOR;
}

std::string clash(const char* earlier, const char* later, const std::string& path) {
    return std::string("Same file given for -") + earlier + " and -" + later + ": " + path +
           " !!\n";
}

// How the tool's standard descriptors are connected.
enum class wiring {
    console_file,  // standard output redirected to a file outside the folder
    console_pipe,  // standard output into a pipe
    stdout_closed, // descriptor 1 closed
    all_closed,    // descriptors 0, 1 and 2 closed
    stdin_pipe,    // standard input from a pipe holding SILENCE twice; output to a file
};

// A file of the folder that the run creates or changes, with its bytes afterwards.
struct after_file {
    std::string name;
    std::string content;
};

after_file holds(const std::string& name, const std::string& bytes) {
    return {name, bytes};
}

struct hostile_line {
    const char* name;
    std::function<void(const fs::path&)> extra; // more files: links, odd names
    words args;
    wiring wired;
    std::string console; // after the banner; PICTURE stands for an SVG picture
    int status;
    std::vector<after_file> changed; // every other file stays as it was
    bool needs_permissions = false;  // the superuser writes into any folder
};

void no_extra(const fs::path&) {}

std::function<void(const fs::path&)> link(const char* name, const char* target) {
    return [=](const fs::path& dir) { fs::create_symlink(target, dir / name); };
}

std::function<void(const fs::path&)> hard_link(const char* name, const char* target) {
    return [=](const fs::path& dir) { fs::create_hard_link(dir / target, dir / name); };
}

std::function<void(const fs::path&)> put(const std::string& name, const std::string& bytes) {
    return [=](const fs::path& dir) { write_file(dir / name, bytes); };
}

// A folder "ro" holding a writable old trace, in which no file can be created.
void read_only_folder(const fs::path& dir) {
    fs::create_directory(dir / "ro");
    write_file(dir / "ro/T.csv", OLD_TRACE);
    fs::permissions(dir / "ro/T.csv", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
}

void write_standard_folder(const fs::path& dir) {
    write_file(dir / "a.raw", SILENCE);
    write_file(dir / "b.raw", SILENCE);
    write_file(dir / "V.vad", TWO_FLAGS);
    write_file(dir / "R.txt", EARLIER);
    write_file(dir / "C.csv", OLD_ROWS);
    write_file(dir / "J.jsonl", OLD_RECORD);
    write_file(dir / "T.csv", OLD_TRACE);
    write_file(dir / "G.svg", OLD_PICTURE);
}

const std::string REPLACED_RUN_LINE =
    echoed_command(run_with({"-p", "T.csv", "-g", "G.svg", "-c", "C.csv", "-j", "J.jsonl"}));

std::vector<hostile_line> hostile_lines() {
    return {
        // An output named as an input, or as another output: refused before any file changes.
        {"trace_over_results",
         no_extra,
         run_with({"-p", "R.txt"}),
         wiring::console_file,
         ECHOES + clash("t", "p", "R.txt"),
         1,
         {}},
        {"trace_over_reference",
         no_extra,
         run_with({"-p", "a.raw"}),
         wiring::console_file,
         ECHOES + clash("i", "p", "a.raw"),
         1,
         {}},
        {"picture_over_processed",
         no_extra,
         run_with({"-g", "b.raw"}),
         wiring::console_file,
         ECHOES + clash("o", "g", "b.raw"),
         1,
         {}},
        {"trace_over_flags",
         no_extra,
         run_with({"-v", "V.vad", "-p", "V.vad"}),
         wiring::console_file,
         ECHOES + "VAD File:  V.vad\n\n" + clash("v", "p", "V.vad"),
         1,
         {}},
        {"trace_over_csv",
         no_extra,
         run_with({"-c", "C.csv", "-p", "C.csv"}),
         wiring::console_file,
         ECHOES + clash("c", "p", "C.csv"),
         1,
         {}},
        {"picture_over_json",
         no_extra,
         run_with({"-j", "J.jsonl", "-g", "J.jsonl"}),
         wiring::console_file,
         ECHOES + clash("j", "g", "J.jsonl"),
         1,
         {}},
        {"picture_over_trace",
         no_extra,
         run_with({"-p", "T.csv", "-g", "T.csv"}),
         wiring::console_file,
         ECHOES + clash("p", "g", "T.csv"),
         1,
         {}},
        {"results_into_reference",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "a.raw", "-r", "8000"},
         wiring::console_file,
         REF_ECHO + PROC_ECHO + "Results text file: a.raw\n " + RATE_ECHO +
             clash("i", "t", "a.raw"),
         1,
         {}},
        {"csv_into_results",
         no_extra,
         run_with({"-c", "R.txt"}),
         wiring::console_file,
         ECHOES + clash("t", "c", "R.txt"),
         1,
         {}},
        {"json_into_csv",
         no_extra,
         run_with({"-c", "C.csv", "-j", "C.csv"}),
         wiring::console_file,
         ECHOES + clash("c", "j", "C.csv"),
         1,
         {}},
        {"json_into_flags",
         no_extra,
         run_with({"-j", "V.vad", "-v", "V.vad"}),
         wiring::console_file,
         ECHOES + "VAD File:  V.vad\n\n" + clash("v", "j", "V.vad"),
         1,
         {}},
        {"trace_through_a_symbolic_link",
         link("L", "R.txt"),
         run_with({"-p", "L"}),
         wiring::console_file,
         ECHOES + clash("t", "p", "L"),
         1,
         {}},
        {"picture_through_a_hard_link",
         hard_link("H", "b.raw"),
         run_with({"-g", "H"}),
         wiring::console_file,
         ECHOES + clash("o", "g", "H"),
         1,
         {}},
        {"results_through_a_link_chain",
         [](const fs::path& dir) {
             fs::create_symlink("a.raw", dir / "L1");
             fs::create_symlink("L1", dir / "L2");
         },
         {"-i", "a.raw", "-o", "b.raw", "-t", "L2", "-r", "8000"},
         wiring::console_file,
         REF_ECHO + PROC_ECHO + "Results text file: L2\n " + RATE_ECHO + clash("i", "t", "L2"),
         1,
         {}},
        // The pair is named in the order i, o, v, t, c, j, p, g, whatever the command line's
        // order, with the path the later one was given.
        {"pair_named_in_letter_order",
         link("L", "R.txt"),
         {"-c", "L", "-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000"},
         wiring::console_file,
         ECHOES + clash("t", "c", "L"),
         1,
         {}},
        {"first_pair_wins",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000", "-p", "R.txt", "-c", "b.raw"},
         wiring::console_file,
         ECHOES + clash("o", "c", "b.raw"),
         1,
         {}},
        {"clash_before_the_rate_check",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "44100", "-g", "a.raw"},
         wiring::console_file,
         REF_ECHO + PROC_ECHO + "Results text file: R.txt\n Sampling frequency = 44100 Hz\n\n" +
             clash("i", "g", "a.raw"),
         1,
         {}},
        // Files that do not exist yet: one folder, one name. Neither is created.
        {"two_new_outputs_of_one_name",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "new.txt", "-r", "8000", "-c", "./new.txt"},
         wiring::console_file,
         REF_ECHO + PROC_ECHO + "Results text file: new.txt\n " + RATE_ECHO +
             clash("t", "c", "./new.txt"),
         1,
         {}},
        {"new_output_through_a_dangling_link",
         link("D", "new.svg"),
         run_with({"-g", "D", "-p", "new.svg"}),
         wiring::console_file,
         ECHOES + clash("p", "g", "D"),
         1,
         {}},
        // Two inputs: one regular file is the identity measurement; one pipe cannot be read
        // twice.
        {"same_file_as_reference_and_processed",
         no_extra,
         {"-i", "a.raw", "-o", "a.raw", "-t", "R.txt", "-r", "8000"},
         wiring::console_file,
         "\nReference file:  a.raw\nEvaluated file:  a.raw\nResults text file: R.txt\n " +
             RATE_ECHO + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command({"-i", "a.raw", "-o", "a.raw", "-t",
                                                         "R.txt", "-r", "8000"})))}},
        {"one_pipe_as_reference_and_processed",
         no_extra,
         {"-i", "/dev/stdin", "-o", "/dev/stdin", "-t", "R.txt", "-r", "8000"},
         wiring::stdin_pipe,
         "\nReference file:  /dev/stdin\nEvaluated file:  /dev/stdin\nResults text file: R.txt\n " +
             RATE_ECHO + clash("i", "o", "/dev/stdin"),
         1,
         {}},
        {"one_pipe_as_reference_and_flags",
         no_extra,
         {"-i", "/dev/stdin", "-o", "b.raw", "-t", "R.txt", "-r", "8000", "-v", "/dev/fd/0"},
         wiring::stdin_pipe,
         "\nReference file:  /dev/stdin\n" + PROC_ECHO + "Results text file: R.txt\n " + RATE_ECHO +
             "VAD File:  /dev/fd/0\n\n" + clash("i", "v", "/dev/fd/0"),
         1,
         {}},
        // "-" as an input is standard input; only one input may read it.
        {"dash_as_reference",
         no_extra,
         {"-i", "-", "-o", "b.raw", "-t", "R.txt", "-r", "8000"},
         wiring::stdin_pipe,
         "\nReference file:  -\n" + PROC_ECHO + "Results text file: R.txt\n " + RATE_ECHO +
             COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(
                                       {"-i", "-", "-o", "b.raw", "-t", "R.txt", "-r", "8000"})))}},
        {"dash_as_two_inputs",
         no_extra,
         {"-i", "a.raw", "-o", "-", "-t", "R.txt", "-r", "8000", "-v", "-"},
         wiring::stdin_pipe,
         REF_ECHO + "Evaluated file:  -\nResults text file: R.txt\n " + RATE_ECHO +
             "VAD File:  -\n\n" +
             "Standard input given for both -o and -v; only one input may read it.\n\n" + USAGE,
         2,
         {}},
        // A run that fails after -p and -g leaves the earlier trace and picture as they were,
        // and no temporary file.
        {"bad_rate_after_trace_and_picture",
         no_extra,
         {"-p", "T.csv", "-g", "G.svg", "-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "44000"},
         wiring::console_file,
         ECHOES.substr(0, ECHOES.size() - RATE_ECHO.size()) + "Sampling frequency = 44000 Hz\n\n" +
             "Incorrect sampling frequency specified.\n\n" + USAGE,
         2,
         {}},
        {"missing_processed_after_trace",
         no_extra,
         {"-p", "T.csv", "-i", "a.raw", "-t", "R.txt", "-r", "8000"},
         wiring::console_file,
         REF_ECHO + "Results text file: R.txt\n " + RATE_ECHO + USAGE,
         2,
         {}},
        {"flags_run_out_with_trace_and_picture",
         put("V.vad", TWO_FLAGS.substr(0, 2)),
         run_with({"-v", "V.vad", "-p", "T.csv", "-g", "G.svg", "-p", "new.csv"}),
         wiring::console_file,
         ECHOES + "VAD File:  V.vad\n\n" + COUNTED + MISSING_FLAGS,
         1,
         {}},
        // A record that cannot be written takes the entry back, and no trace or picture is
        // replaced.
        {"record_that_fails_takes_the_entry_back",
         link("full", "/dev/full"),
         run_with({"-p", "T.csv", "-g", "G.svg", "-c", "full"}),
         wiring::console_file,
         ECHOES + COUNTED + "Error writing CSV results file: full !!\n",
         1,
         {}},
        // A CSV file of other columns (an earlier version's 18 or 12) is refused before the
        // signals are read: nothing is appended or replaced anywhere.
        {"csv_of_eighteen_columns_refused",
         put("C.csv", CSV_HEADER.substr(0, CSV_HEADER.size() - 9) + "\nold row\n"),
         run_with({"-p", "T.csv", "-g", "G.svg", "-c", "C.csv", "-j", "J.jsonl"}),
         wiring::console_file,
         ECHOES +
             "CSV file C.csv has other columns than this version writes; start a new file !!\n",
         1,
         {}},
        {"csv_of_twelve_columns_refused",
         put("C.csv", "reference,processed,vad,fs,frames_read,frames_analysed,band,low_hz,"
                      "high_hz,ratio,gain_db,change_percent\n"),
         run_with({"-c", "C.csv", "-j", "J.jsonl"}),
         wiring::console_file,
         ECHOES +
             "CSV file C.csv has other columns than this version writes; start a new file !!\n",
         1,
         {}},
        {"completed_run_replaces_trace_and_picture",
         no_extra,
         run_with({"-p", "T.csv", "-g", "G.svg", "-c", "C.csv", "-j", "J.jsonl"}),
         wiring::console_file,
         ECHOES + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(REPLACED_RUN_LINE)), holds("T.csv", TRACE),
          holds("G.svg", PICTURE), holds("C.csv", OLD_ROWS + CSV_ROW),
          holds("J.jsonl", OLD_RECORD + JSON_LINE)}},
        {"trace_in_a_read_only_folder_written_in_place",
         read_only_folder,
         run_with({"-p", "ro/T.csv"}),
         wiring::console_file,
         ECHOES + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-p", "ro/T.csv"})))),
          holds("ro/T.csv", TRACE)},
         true},
        {"new_trace_in_a_read_only_folder",
         read_only_folder,
         run_with({"-p", "ro/new.csv"}),
         wiring::console_file,
         ECHOES + "Error opening trace file: ro/new.csv !!\n",
         1,
         {},
         true},
        {"trace_replaced_through_its_link",
         link("L", "T.csv"),
         run_with({"-p", "L", "-g", "new.svg"}),
         wiring::console_file,
         ECHOES + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-p", "L", "-g", "new.svg"})))),
          holds("T.csv", TRACE), holds("new.svg", PICTURE)}},
        // Closed standard descriptors: no file of the run takes their place.
        {"standard_output_closed",
         no_extra,
         run_with({"-c", "new.csv", "-p", "T.csv"}),
         wiring::stdout_closed,
         "",
         0,
         {holds("R.txt",
                EARLIER + entry(echoed_command(run_with({"-c", "new.csv", "-p", "T.csv"})))),
          holds("new.csv", CSV_HEADER + CSV_ROW), holds("T.csv", TRACE)}},
        {"all_standard_descriptors_closed",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000", "-j", "J.jsonl"},
         wiring::all_closed,
         "",
         0,
         {holds("R.txt", EARLIER + entry(echoed_command({"-i", "a.raw", "-o", "b.raw", "-t",
                                                         "R.txt", "-r", "8000", "-j", "J.jsonl"}))),
          holds("J.jsonl", OLD_RECORD + JSON_LINE)}},
        // Each output as standard output: its bytes go through it, after the console text.
        {"results_to_redirected_stdout",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "/dev/stdout", "-r", "8000"},
         wiring::console_file,
         REF_ECHO + PROC_ECHO + "Results text file: /dev/stdout\n " + RATE_ECHO + COUNTED +
             entry(echoed_command(
                 {"-i", "a.raw", "-o", "b.raw", "-t", "/dev/stdout", "-r", "8000"})) +
             DONE,
         0,
         {}},
        {"results_to_piped_stdout",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "/dev/stdout", "-r", "8000"},
         wiring::console_pipe,
         REF_ECHO + PROC_ECHO + "Results text file: /dev/stdout\n " + RATE_ECHO + COUNTED +
             entry(echoed_command(
                 {"-i", "a.raw", "-o", "b.raw", "-t", "/dev/stdout", "-r", "8000"})) +
             DONE,
         0,
         {}},
        // The file already holds the console's text, so no header; a pipe counts as empty.
        {"csv_to_redirected_stdout",
         no_extra,
         run_with({"-c", "/dev/stdout"}),
         wiring::console_file,
         ECHOES + COUNTED + CSV_ROW + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-c", "/dev/stdout"}))))}},
        {"csv_to_piped_stdout",
         no_extra,
         run_with({"-c", "/dev/stdout"}),
         wiring::console_pipe,
         ECHOES + COUNTED + CSV_HEADER + CSV_ROW + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-c", "/dev/stdout"}))))}},
        {"json_to_redirected_stdout",
         no_extra,
         run_with({"-j", "/dev/stdout"}),
         wiring::console_file,
         ECHOES + COUNTED + JSON_LINE + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-j", "/dev/stdout"}))))}},
        {"json_to_piped_stdout",
         no_extra,
         run_with({"-j", "/dev/fd/1"}),
         wiring::console_pipe,
         ECHOES + COUNTED + JSON_LINE + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-j", "/dev/fd/1"}))))}},
        {"trace_to_redirected_stdout",
         no_extra,
         run_with({"-p", "/dev/stdout"}),
         wiring::console_file,
         ECHOES +
             "frame,time_s,active,ref_db_0,proc_db_0,gain_db_0,ref_dbfs_0,proc_dbfs_0\n"
             " Frame:     0\r0,0.00,1,-15.228788,-15.228788,0.000000,,\n Frame:     1\r"
             "1,0.02,1,-15.228788,-15.228788,0.000000,,\n" +
             DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-p", "/dev/stdout"}))))}},
        {"trace_to_piped_stdout_with_the_counter",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000", "-p", "/dev/stdout"},
         wiring::console_pipe,
         ECHOES +
             "frame,time_s,active,ref_db_0,proc_db_0,gain_db_0,ref_dbfs_0,proc_dbfs_0\n"
             " Frame:     0\r0,0.00,1,-15.228788,-15.228788,0.000000,,\n Frame:     1\r"
             "1,0.02,1,-15.228788,-15.228788,0.000000,,\n" +
             DONE,
         0,
         {holds("R.txt",
                EARLIER + entry(echoed_command({"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r",
                                                "8000", "-p", "/dev/stdout"})))}},
        {"picture_to_redirected_stdout",
         no_extra,
         run_with({"-g", "/dev/stdout"}),
         wiring::console_file,
         ECHOES + COUNTED + PICTURE + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-g", "/dev/stdout"}))))}},
        {"picture_to_piped_stdout",
         no_extra,
         run_with({"-g", "/dev/stdout"}),
         wiring::console_pipe,
         ECHOES + COUNTED + PICTURE + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-g", "/dev/stdout"}))))}},
        // One line is one line: control bytes and backslashes are escaped in the entry and on
        // the console alike.
        {"newline_in_the_reference_path",
         put("a\nb.raw", SILENCE),
         {"-i", "a\nb.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000"},
         wiring::console_file,
         "\nReference file:  a\\nb.raw\n" + PROC_ECHO + "Results text file: R.txt\n " + RATE_ECHO +
             COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry("lorvenk -i a\\nb.raw -o b.raw -t R.txt -r 8000 "))}},
        {"tab_and_backslash_in_the_results_path",
         no_extra,
         {"-i", "a.raw", "-o", "b.raw", "-t", "R\t\\\x7f.txt", "-r", "8000"},
         wiring::console_file,
         REF_ECHO + PROC_ECHO + "Results text file: R\\t\\\\\\177.txt\n " + RATE_ECHO + COUNTED +
             DONE,
         0,
         {holds("R\t\\\x7f.txt",
                entry("lorvenk -i a.raw -o b.raw -t R\\t\\\\\\177.txt -r 8000 "))}},
        {"control_byte_forging_an_entry",
         put("x\r\x1b[1A", SILENCE),
         {"-i", "x\r\x1b[1A", "-o", "b.raw", "-t", "R.txt", "-r", "8000"},
         wiring::console_file,
         "\nReference file:  x\\r\\033[1A\n" + PROC_ECHO + "Results text file: R.txt\n " +
             RATE_ECHO + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry("lorvenk -i x\\r\\033[1A -o b.raw -t R.txt -r 8000 "))}},
        // A WAV file as flags is refused before the first frame; one that only starts with
        // RIFF is flags like any other.
        {"wav_file_as_flags",
         put("W.vad", WAV_FLAGS),
         run_with({"-v", "W.vad", "-p", "T.csv"}),
         wiring::console_file,
         ECHOES + "VAD File:  W.vad\n\n" +
             "VAD file W.vad is a WAV file; flags are headerless 16-bit values !!\n",
         1,
         {}},
        {"riff_without_wave_as_flags",
         put("W.vad", "RIFFxxxxWAVX"),
         run_with({"-v", "W.vad"}),
         wiring::console_file,
         ECHOES + "VAD File:  W.vad\n\n" + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-v", "W.vad"})),
                                         "For Only ACTIVE Frames"))}},
        // The last -b wins: only that list is judged and echoed.
        {"bad_bands_replaced_by_good_ones",
         no_extra,
         run_with({"-b", "bad", "-b", "4000"}),
         wiring::console_file,
         ECHOES + "Frequency bands: 4000 Hz\n" + COUNTED + DONE,
         0,
         {holds("R.txt", EARLIER + entry(echoed_command(run_with({"-b", "bad", "-b", "4000"}))))}},
        {"good_bands_replaced_by_bad_ones",
         no_extra,
         run_with({"-b", "4000", "-b", "4000,"}),
         wiring::console_file,
         ECHOES + "Incorrect frequency bands specified.\n\n" + USAGE,
         2,
         {}},
    };
}

void PrintTo(const hostile_line& c, std::ostream* os) {
    *os << c.name;
}

struct launched {
    int status;
    std::string console;
};

void read_all(int fd, std::string& into) {
    char buf[4096];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) {
        into.append(buf, static_cast<std::size_t>(got));
    }
}

launched launch(const fs::path& dir, const fs::path& console_path, const words& args,
                wiring wired) {
    int out_pipe[2] = {-1, -1};
    int in_pipe[2] = {-1, -1};
    if (wired == wiring::console_pipe && pipe(out_pipe) != 0) {
        return {-1, ""};
    }
    if (wired == wiring::stdin_pipe && pipe(in_pipe) != 0) {
        return {-1, ""};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        switch (wired) {
        case wiring::console_pipe:
            dup2(out_pipe[1], 1);
            close(out_pipe[0]);
            close(out_pipe[1]);
            break;
        case wiring::stdin_pipe:
            dup2(in_pipe[0], 0);
            close(in_pipe[0]);
            close(in_pipe[1]);
            [[fallthrough]];
        case wiring::console_file: {
            const int fd = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            close(fd);
            break;
        }
        case wiring::all_closed:
            close(0);
            close(2);
            [[fallthrough]];
        case wiring::stdout_closed:
            close(1);
            break;
        }
        exec_tool(args);
    }
    launched run{-1, ""};
    if (wired == wiring::console_pipe) {
        close(out_pipe[1]);
        read_all(out_pipe[0], run.console);
        close(out_pipe[0]);
    }
    if (wired == wiring::stdin_pipe) {
        close(in_pipe[0]);
        const std::string bytes = SILENCE + SILENCE;
        // A run refused before it reads may have ended already: the write then fails, and
        // must not end the test with SIGPIPE.
        const sighandler_t earlier = signal(SIGPIPE, SIG_IGN);
        [[maybe_unused]] const ssize_t wrote = write(in_pipe[1], bytes.data(), bytes.size());
        signal(SIGPIPE, earlier);
        close(in_pipe[1]);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (wired == wiring::console_file || wired == wiring::stdin_pipe) {
        run.console = read_file(console_path);
    }
    return run;
}

// Every name in the folder and its subfolders with its bytes, "-> target" for a symbolic
// link, or "folder" for a folder.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        files[name] = e.is_symlink()     ? "-> " + fs::read_symlink(e.path()).string()
                      : e.is_directory() ? "folder"
                                         : read_file(e.path());
    }
    return files;
}

// `actual` matches `expected`, where each PICTURE in `expected` stands for one whole SVG.
bool matches(const std::string& actual, const std::string& expected) {
    const std::size_t at = expected.find(PICTURE);
    if (at == std::string::npos) {
        return actual == expected;
    }
    const std::string before = expected.substr(0, at);
    const std::string after = expected.substr(at + PICTURE.size());
    if (actual.size() < before.size() + after.size() || actual.compare(0, at, before) != 0 ||
        actual.compare(actual.size() - after.size(), after.size(), after) != 0) {
        return false;
    }
    const std::string svg = actual.substr(at, actual.size() - before.size() - after.size());
    return svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) == 0 &&
           svg.size() > 1000 && svg.find("</svg>\n") == svg.size() - 7;
}

class HostileCommandLine : public ::testing::TestWithParam<hostile_line> {};

TEST_P(HostileCommandLine, ChangesOnlyTheFilesItShouldAndGivesTheirStatus) {
    const hostile_line& c = GetParam();
    if (c.needs_permissions && geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    scratch_dir scratch;
    const fs::path dir = scratch.path / "w";
    fs::create_directory(dir);
    write_standard_folder(dir);
    c.extra(dir);
    std::map<std::string, std::string> expected = snapshot(dir);
    for (const after_file& f : c.changed) {
        expected[f.name] = f.content;
    }

    const launched run = launch(dir, scratch.path / "console", c.args, c.wired);

    const bool console_closed = c.wired == wiring::stdout_closed || c.wired == wiring::all_closed;
    EXPECT_TRUE(matches(run.console, console_closed ? c.console : BANNER + c.console))
        << run.console;
    EXPECT_EQ(run.status, c.status);
    const std::map<std::string, std::string> actual = snapshot(dir);
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << " is missing";
        } else {
            EXPECT_TRUE(matches(found->second, bytes)) << name << " holds:\n" << found->second;
        }
    }
    for (const auto& [name, bytes] : actual) {
        EXPECT_TRUE(expected.count(name) == 1) << name << " was left behind";
    }
    std::error_code ignored;
    fs::permissions(dir / "ro", fs::perms::owner_all, ignored); // so that it can be removed
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCommandLine, ::testing::ValuesIn(hostile_lines()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
