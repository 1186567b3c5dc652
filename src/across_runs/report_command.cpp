#include "across_runs/report_command.h"

#include <cstring>
#include <vector>

#include "across_runs/band_summary.h"
#include "across_runs/page/report_page.h"
#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"
#include "across_runs/records_options.h"
#include "across_runs/subcommand_words.h"
#include "across_runs/summary_output.h"
#include "run/exit_status.h"

using namespace lorvenk::run;

namespace lorvenk::across_runs {

namespace {

constexpr const char* REPORT_HELP_HEAD =
    "Usage: lorvenk report RECORDS... -o FILE [--by KEY|processed-folder]...\n"
    "                      [--baseline BASELINE --tolerance DB] [--figure NAME]\n"
    "                      [--key PARTS]\n"
    "\n"
    "    One HTML page of the runs, which opens from disk with nothing else: the summary of\n"
    "    every group and band beside a plot of every run's figure, the group means over\n"
    "    frequency, and a table of all runs that sorts, filters and opens to each run's bands.\n"
    "\n"
    "    RECORDS                - JSON Lines records as -j writes them; \"-\" is standard input\n"
    "    -o, --output FILE      - the page, replaced whole once the records have been read;\n"
    "                             \"-\" is standard output\n"
    "    --by KEY               - one group per value of the tag KEY (default: one group, all)\n"
    "    --by processed-folder  - one group per folder of the processed files; --by again\n"
    "                             groups by the combinations; every group also by band table\n";

// The figures after --figure come from the record field table.
constexpr const char* REPORT_HELP_TAIL =
    "    --baseline BASELINE    - the check against these records, as lorvenk check makes it:\n"
    "                             the differences, the bands beyond the tolerance marked\n"
    "    --tolerance DB[,DB...] - with --baseline: the largest difference allowed, in dB; a\n"
    "                             list gives one per band from band 0, the last for the rest\n"
    "    --key PARTS            - with --baseline: what pairs the records, as lorvenk check\n"
    "                             takes it (reference,processed-name,channel by default)\n"
    "    -h, --help             - this text\n"
    "\n"
    "Exit status: 0 the page was written (or -h), 1 records that cannot be read or are\n"
    "malformed, or a page that cannot be written, 2 a malformed command line.\n";

const std::string& report_help() {
    static const std::string help =
        REPORT_HELP_HEAD + figure_help("the figure shown and checked: ") + REPORT_HELP_TAIL;
    return help;
}

enum option_index {
    output_option,
    output_long_option,
    by_option,
    figure_option,
    baseline_option,
    tolerance_option,
    key_option
};
constexpr subcommand_option OPTIONS[] = {
    {"-o", true},         {"--output", true},    {"--by", true},  {"--figure", true},
    {"--baseline", true}, {"--tolerance", true}, {"--key", true},
};
constexpr int OPTION_COUNT = 7;

subcommand_result usage_fault(const std::string& message) {
    return subcommand_result{EXIT_USAGE, std::string(), message + "\n\n" + report_help()};
}

} // namespace

std::span<const subcommand_option> report_options() {
    return OPTIONS;
}

subcommand_result run_report_command(int argc, const char* const* argv) {
    grouping_list by;
    check_rule rule{DEFAULT_KEY, DEFAULT_FIGURE, {}};
    const char* output = nullptr;
    const char* baseline_path = nullptr;
    const char* tolerance_given = nullptr;
    bool key_given = false;
    word_cursor words = words_of(argc, argv, OPTIONS, OPTION_COUNT);
    subcommand_word w{};
    while (next_own_option(words, w)) {
        switch (w.option) {
        case output_option:
        case output_long_option:
            if (w.value[0] == '\0') {
                return usage_fault(std::string(OPTIONS[w.option].name) + " needs a file name");
            }
            output = w.value;
            break;
        case by_option:
            if (!read_grouping(w.value, by)) {
                return usage_fault(GROUPING_FAULT);
            }
            break;
        case figure_option:
            if (!band_figure_named(w.value, rule.figure)) {
                return usage_fault(figure_fault());
            }
            break;
        case baseline_option:
            if (w.value[0] == '\0') {
                return usage_fault("--baseline needs a file name");
            }
            baseline_path = w.value;
            break;
        case tolerance_option:
            if (!read_tolerances(w.value, rule.tolerance)) {
                return usage_fault(TOLERANCE_FAULT);
            }
            tolerance_given = w.value;
            break;
        default:
            if (!read_key(w.value, rule.key)) {
                return usage_fault(KEY_FAULT);
            }
            key_given = true;
            break;
        }
    }
    if (words.help) {
        return subcommand_result{EXIT_COMPLETE, report_help(), std::string()};
    }
    if (!words.fault.empty()) {
        return usage_fault(words.fault);
    }
    const std::vector<const char*>& paths = words.operands;
    if (paths.empty()) {
        return usage_fault("No records file given.");
    }
    if (output == nullptr) {
        return usage_fault("No page named: -o FILE is needed.");
    }
    if (baseline_path != nullptr && tolerance_given == nullptr) {
        return usage_fault("No tolerance given: --baseline needs --tolerance DB.");
    }
    if (baseline_path == nullptr && (tolerance_given != nullptr || key_given)) {
        return usage_fault("--tolerance and --key need --baseline BASELINE.");
    }
    std::vector<const char*> inputs = paths;
    if (baseline_path != nullptr) {
        inputs.push_back(baseline_path);
    }
    if (!standard_input_once(inputs)) {
        return usage_fault("Only one records file may be \"-\".");
    }
    const std::string clash = input_clash(output, inputs, "The page");
    if (!clash.empty()) {
        return usage_fault(clash);
    }

    std::vector<recorded_run> runs;
    std::vector<recorded_run> baseline;
    std::string message;
    if (!read_records_files(paths, runs, message) ||
        (baseline_path != nullptr && !read_records_files({baseline_path}, baseline, message))) {
        return subcommand_result{EXIT_FAILED_RUN, std::string(), message};
    }
    const std::vector<run_group> groups = group_runs(runs, by);
    std::vector<summarised_group> summaries;
    std::string notes;
    for (const run_group& group : groups) {
        summaries.push_back(summarised_group{&group, summarise_group(group)});
    }
    check_outcome outcome{};
    const report_check check{baseline_path, tolerance_given, &rule, &outcome};
    if (baseline_path != nullptr) {
        outcome = check_against_baseline(baseline, runs, rule);
        if (outcome.ambiguous) {
            return subcommand_result{EXIT_FAILED_RUN, std::string(),
                                     notes + outcome.ambiguity.message};
        }
    }
    const report_input input{&paths,     &runs,       &by,
                             &summaries, rule.figure, baseline_path != nullptr ? &check : nullptr};
    whole_output page{};
    bool written = open_whole_output(output, page);
    if (written) {
        write_report_page(page, input);
        written = close_whole_output(page);
    }
    if (!written) {
        notes += "Error writing report file: " + shown_text(output) + " !!\n";
        return subcommand_result{EXIT_FAILED_RUN, std::string(), notes};
    }
    return subcommand_result{EXIT_COMPLETE, std::string(), notes};
}

} // namespace lorvenk::across_runs
