#include "across_runs/check_command.h"

#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "across_runs/check_coverage.h"
#include "across_runs/check_output.h"
#include "across_runs/records_input.h"
#include "across_runs/records_options.h"
#include "across_runs/subcommand_words.h"
#include "run/exit_status.h"

namespace {

constexpr const char* CHECK_HELP =
    "Usage: lorvenk check BASELINE RECORDS... --tolerance DB [--figure NAME]\n"
    "                     [--key tags:NAME,...] [--allow-missing] [--junit FILE]\n"
    "\n"
    "    Pairs each record with its baseline record (the same reference and processed file\n"
    "    names, or tags, and the same bands) and prints every band whose figure moved beyond\n"
    "    the tolerance: the key, the band, the baseline figure, the new one and the difference.\n"
    "\n"
    "    BASELINE, RECORDS      - JSON Lines records as -j writes them; \"-\" is standard input\n"
    "    --tolerance DB[,DB...] - the largest difference allowed, in dB; a list gives one per\n"
    "                             band from band 0, the last for the bands after it\n"
    "    --figure NAME          - gain_db (the default), gain_db_precise or gain_db_wide\n"
    "    --key tags:NAME,...    - pair the records by these tags instead of their file names\n"
    "    --allow-missing        - records on one side only are listed but do not fail\n"
    "    --junit FILE           - JUnit XML of the check, one testcase per pair; \"-\" is\n"
    "                             standard output, and the lines then go to standard error\n"
    "    -h, --help             - this text\n"
    "\n"
    "Exit status: 0 everything within the tolerance, 1 anything beyond it, records missing\n"
    "on one side, or records that cannot be read or are malformed, 2 a malformed command line.\n";

enum option_index {
    tolerance_option,
    figure_option,
    key_option,
    allow_missing_option,
    junit_option
};
constexpr subcommand_option OPTIONS[] = {
    {"--tolerance", true},      {"--figure", true}, {"--key", true},
    {"--allow-missing", false}, {"--junit", true},
};
constexpr int OPTION_COUNT = 5;

subcommand_result usage_fault(const std::string& message) {
    return subcommand_result{EXIT_USAGE, std::string(), message + "\n\n" + CHECK_HELP};
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "1970-01-01T00:00:00";
    if (gmtime_r(&now, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    }
    return text;
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

} // namespace

subcommand_result run_check(int argc, const char* const* argv) {
    check_rule rule{pairing_key{false, {}}, band_figure::gain_db, {}};
    const char* tolerance_given = nullptr;
    const char* junit_path = nullptr;
    bool allow_missing = false;
    word_cursor words = words_of(argc, argv, OPTIONS, OPTION_COUNT);
    subcommand_word w{};
    while (next_own_option(words, w)) {
        switch (w.option) {
        case tolerance_option:
            if (!read_tolerances(w.value, rule.tolerance)) {
                return usage_fault(TOLERANCE_FAULT);
            }
            tolerance_given = w.value;
            break;
        case figure_option:
            if (!band_figure_named(w.value, rule.figure)) {
                return usage_fault(FIGURE_FAULT);
            }
            break;
        case key_option:
            if (!read_key(w.value, rule.key)) {
                return usage_fault(KEY_FAULT);
            }
            break;
        case allow_missing_option:
            allow_missing = true;
            break;
        default:
            if (w.value[0] == '\0') {
                return usage_fault("--junit needs a file name");
            }
            junit_path = w.value;
            break;
        }
    }
    if (words.help) {
        return subcommand_result{EXIT_COMPLETE, CHECK_HELP, std::string()};
    }
    if (!words.fault.empty()) {
        return usage_fault(words.fault);
    }
    const std::vector<const char*>& paths = words.operands;
    if (paths.size() < 2) {
        return usage_fault("A baseline and at least one records file are needed.");
    }
    if (tolerance_given == nullptr) {
        return usage_fault("No tolerance given: --tolerance DB is needed.");
    }
    if (!standard_input_once(paths)) {
        return usage_fault("Only one records file may be \"-\".");
    }

    std::vector<recorded_run> baseline;
    std::vector<recorded_run> now;
    std::string message;
    if (!read_records_files({paths[0]}, baseline, message) ||
        !read_records_files({paths.begin() + 1, paths.end()}, now, message)) {
        return subcommand_result{EXIT_FAILED_RUN, std::string(), message};
    }
    if (const std::string* tag = tag_no_record_has(rule.key, baseline, now)) {
        return subcommand_result{EXIT_FAILED_RUN, std::string(),
                                 "No record has the tag " + shown_text(*tag) +
                                     " that --key names !!\n"};
    }
    const check_outcome outcome = check_against_baseline(baseline, now, rule);
    const bool missing = !outcome.only_baseline.empty() || !outcome.only_now.empty();
    const std::vector<changed_bands> changed = runs_with_changed_bands(outcome, rule.key);
    const bool nothing_compared = bands_compared(outcome) == 0;
    subcommand_result result{outcome.bands_beyond > 0 || (missing && !allow_missing) ||
                                     !changed.empty() || nothing_compared
                                 ? EXIT_FAILED_RUN
                                 : EXIT_COMPLETE,
                             format_check_lines(outcome, rule.key) +
                                 format_coverage_lines(changed, rule.key),
                             std::string()};
    if (nothing_compared) {
        result.err = "Nothing compared: no band of the new records pairs with one of the "
                     "baseline !!\n";
    }
    if (junit_path != nullptr) {
        const std::string timestamp = utc_now();
        const std::string hostname = host_name();
        const junit_context context{paths[0],      rule.figure,       tolerance_given,
                                    allow_missing, timestamp.c_str(), hostname.c_str()};
        const bool to_stdout = std::strcmp(junit_path, "-") == 0;
        if (to_stdout) { // the lines make way for the XML
            result.err.insert(0, result.out);
            result.out.clear();
        }
        if (!write_whole_output(junit_path, format_check_junit(outcome, rule.key, context))) {
            result.err += "Error writing JUnit file: " + shown_text(junit_path) + " !!\n";
            result.status = EXIT_FAILED_RUN;
        }
    }
    return result;
}
