#include "across_runs/check_command.h"

#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "across_runs/check_coverage.h"
#include "across_runs/check_output.h"
#include "across_runs/group_check.h"
#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"
#include "across_runs/records_options.h"
#include "across_runs/subcommand_words.h"
#include "run/exit_status.h"

using namespace lorvenk::run;

namespace lorvenk::across_runs {

namespace {

constexpr const char* CHECK_HELP_HEAD =
    "Usage: lorvenk check BASELINE RECORDS... --tolerance DB [--figure NAME] [--key PARTS]\n"
    "                     [--level runs|groups [--by KEY|processed-folder]... [--json]]\n"
    "                     [--allow-missing] [--junit FILE]\n"
    "\n"
    "    Pairs each record with its baseline record: by default the same reference, a\n"
    "    processed file of the same name (in any folder), the same channel and the same bands;\n"
    "    never by order. A key that two records of one side share is refused. Then, per run,\n"
    "    it prints every band whose figure moved beyond the tolerance: the key, the band, the\n"
    "    baseline figure, the new one and the difference; or, per group, the mean of the\n"
    "    paired differences (new - baseline) of every band, with its 95 % interval (t\n"
    "    distribution over the pairs), failing where the mean is beyond the tolerance.\n"
    "    Two equal infinities are no difference; an infinity against a finite figure is\n"
    "    beyond every tolerance.\n"
    "\n"
    "    BASELINE, RECORDS      - JSON Lines records as -j writes them; \"-\" is standard input\n"
    "    --tolerance DB[,DB...] - the largest difference allowed, in dB; a list gives one per\n"
    "                             band from band 0, the last for the bands after it\n";

// The figures after --figure come from the record field table.
constexpr const char* CHECK_HELP_TAIL =
    "    --key PARTS            - what pairs the records besides the bands, parts separated\n"
    "                             by commas: reference, processed (with its folder),\n"
    "                             processed-name (without), channel, and last tags:NAME,...\n"
    "    --level runs|groups    - check each pair (the default) or the groups' mean differences\n"
    "    --by KEY               - with --level groups: one group per value of the tag KEY\n"
    "    --by processed-folder  - the same per folder of the new processed files; --by again\n"
    "                             groups by the combinations; every group also by band table\n"
    "    --json                 - with --level groups: JSON Lines, one object per group, band\n"
    "                             and figure\n"
    "    --allow-missing        - records on one side only are listed but do not fail\n"
    "    --junit FILE           - JUnit XML of the check, one testcase per pair (or group) and\n"
    "                             band; \"-\" is standard output, and the lines then go to\n"
    "                             standard error\n"
    "    -h, --help             - this text\n"
    "\n"
    "Exit status: 0 everything within the tolerance, 1 anything beyond it, records missing\n"
    "on one side, an ambiguous key, or records that cannot be read or are malformed, 2 a\n"
    "malformed command line.\n";

const std::string& check_help() {
    static const std::string help = CHECK_HELP_HEAD + figure_help("") + CHECK_HELP_TAIL;
    return help;
}

enum option_index {
    tolerance_option,
    figure_option,
    key_option,
    allow_missing_option,
    junit_option,
    level_option,
    by_option,
    json_option
};
constexpr subcommand_option OPTIONS[] = {
    {"--tolerance", true}, {"--figure", true}, {"--key", true}, {"--allow-missing", false},
    {"--junit", true},     {"--level", true},  {"--by", true},  {"--json", false},
};
constexpr int OPTION_COUNT = 8;

subcommand_result usage_fault(const std::string& message) {
    return subcommand_result{EXIT_USAGE, std::string(), message + "\n\n" + check_help()};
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

std::span<const subcommand_option> check_options() {
    return OPTIONS;
}

subcommand_result run_check_command(int argc, const char* const* argv) {
    check_rule rule{DEFAULT_KEY, DEFAULT_FIGURE, {}};
    const char* tolerance_given = nullptr;
    const char* junit_path = nullptr;
    bool allow_missing = false;
    bool by_groups = false;
    bool json = false;
    grouping_list by;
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
                return usage_fault(figure_fault());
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
        case level_option:
            if (std::strcmp(w.value, "runs") != 0 && std::strcmp(w.value, "groups") != 0) {
                return usage_fault("Incorrect level specified: --level takes runs or groups.");
            }
            by_groups = w.value[0] == 'g';
            break;
        case by_option:
            if (!read_grouping(w.value, by)) {
                return usage_fault(GROUPING_FAULT);
            }
            break;
        case json_option:
            json = true;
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
        return subcommand_result{EXIT_COMPLETE, check_help(), std::string()};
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
    if (!by_groups && (json || !by.empty())) {
        return usage_fault("--by and --json need --level groups.");
    }
    for (const char* output : {junit_path, "-"}) { // the lines or the XML go to standard output
        const std::string clash =
            output != nullptr ? input_clash(output, paths, "The JUnit file") : std::string();
        if (!clash.empty()) {
            return usage_fault(clash);
        }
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
    const std::vector<group_difference> groups =
        by_groups ? check_groups(outcome, by, rule) : std::vector<group_difference>();
    const bool missing = !outcome.only_baseline.empty() || !outcome.only_now.empty();
    const int beyond = by_groups ? failed_bands(groups) : outcome.bands_beyond;
    const std::vector<changed_bands> changed = runs_with_changed_bands(outcome, rule.key);
    const bool nothing_compared = !outcome.ambiguous && bands_compared(outcome) == 0;
    subcommand_result result{EXIT_COMPLETE, std::string(), std::string()};
    if (outcome.ambiguous) {
        result.status = EXIT_FAILED_RUN;
        result.err = outcome.ambiguity.message;
    } else {
        result.status =
            beyond > 0 || (missing && !allow_missing) || !changed.empty() || nothing_compared
                ? EXIT_FAILED_RUN
                : EXIT_COMPLETE;
        result.out = !by_groups ? format_check_lines(outcome, rule.key)
                     : json     ? format_group_json(groups)
                                : format_group_lines(groups, outcome, rule.key);
        // A run whose bands changed, told after the lines (on standard error beside JSON).
        (json ? result.err : result.out) += format_coverage_lines(changed, rule.key);
        if (nothing_compared) {
            result.err += "Nothing compared: no band of the new records pairs with one of the "
                          "baseline !!\n";
        }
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
        whole_output xml{};
        bool written = open_whole_output(junit_path, xml);
        if (written) {
            if (by_groups) {
                write_group_junit(xml, groups, outcome, rule.key, context);
            } else {
                write_check_junit(xml, outcome, rule, context);
            }
            written = close_whole_output(xml);
        }
        if (!written) {
            result.err += "Error writing JUnit file: " + shown_text(junit_path) + " !!\n";
            result.status = EXIT_FAILED_RUN;
        }
    }
    return result;
}

} // namespace lorvenk::across_runs
