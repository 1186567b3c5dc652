#include "across_runs/summary_command.h"

#include <cstring>
#include <vector>

#include "across_runs/band_summary.h"
#include "across_runs/records_input.h"
#include "across_runs/records_options.h"
#include "across_runs/run_groups.h"
#include "across_runs/subcommand_words.h"
#include "across_runs/summary_output.h"
#include "run/exit_status.h"

using namespace lorvenk::run;

namespace lorvenk::across_runs {

namespace {

constexpr const char* SUMMARY_HELP =
    "Usage: lorvenk summary [--by KEY|processed-folder]... [--csv|--json] RECORDS...\n"
    "\n"
    "    For every group and band: the runs, mean, standard deviation (n - 1), minimum and\n"
    "    maximum of gain_db, and of gain_db_precise and gain_db_wide where the records have them.\n"
    "    A group whose runs have several band tables is split into one group per table, named\n"
    "    after it (A Â· bark at 16 kHz (22 bands)). An infinity is written as the records\n"
    "    write it (\"-inf\" in JSON).\n"
    "\n"
    "    RECORDS               - JSON Lines records as -j writes them; \"-\" is standard input\n"
    "    --by KEY              - one group per value of the tag KEY (default: one group, all)\n"
    "    --by processed-folder - one group per folder of the processed files; --by again\n"
    "                            groups by the combinations (A Â· 16000)\n"
    "    --csv                 - the same figures as CSV\n"
    "    --json                - the same figures as JSON Lines, one object per group, band\n"
    "                            and figure\n"
    "    -h, --help            - this text\n"
    "\n"
    "Exit status: 0 done, 1 records that cannot be read or are malformed, 2 a malformed\n"
    "command line.\n";

enum option_index { by_option, csv_option, json_option };
constexpr subcommand_option OPTIONS[] = {
    {"--by", true},
    {"--csv", false},
    {"--json", false},
};

subcommand_result usage_fault(const std::string& message) {
    return subcommand_result{EXIT_USAGE, std::string(), message + "\n\n" + SUMMARY_HELP};
}

} // namespace

std::span<const subcommand_option> summary_options() {
    return OPTIONS;
}

subcommand_result run_summary_command(int argc, const char* const* argv) {
    grouping_list by;
    summary_form form = summary_form::text;
    bool form_given = false;
    word_cursor words = words_of(argc, argv, OPTIONS, 3);
    subcommand_word w{};
    while (next_own_option(words, w)) {
        if (w.option == by_option && !read_grouping(w.value, by)) {
            return usage_fault(GROUPING_FAULT);
        }
        if (w.option != by_option) {
            const summary_form asked =
                w.option == csv_option ? summary_form::csv : summary_form::json;
            if (form_given && asked != form) {
                return usage_fault("Only one of --csv and --json may be given.");
            }
            form = asked;
            form_given = true;
        }
    }
    if (words.help) {
        return subcommand_result{EXIT_COMPLETE, SUMMARY_HELP, std::string()};
    }
    if (!words.fault.empty()) {
        return usage_fault(words.fault);
    }
    const std::vector<const char*>& paths = words.operands;
    if (paths.empty()) {
        return usage_fault("No records file given.");
    }
    if (!standard_input_once(paths)) {
        return usage_fault("Only one records file may be \"-\".");
    }
    const std::string clash = input_clash("-", paths, "");
    if (!clash.empty()) {
        return usage_fault(clash);
    }

    std::vector<recorded_run> runs;
    std::string message;
    if (!read_records_files(paths, runs, message)) {
        return subcommand_result{EXIT_FAILED_RUN, std::string(), message};
    }
    const std::vector<run_group> groups = group_runs(runs, by);
    std::vector<summarised_group> figures;
    for (const run_group& group : groups) {
        figures.push_back(summarised_group{&group, summarise_group(group)});
    }
    return subcommand_result{EXIT_COMPLETE, format_summary(figures, form), std::string()};
}

} // namespace lorvenk::across_runs
