#include "app/help_text.h"

#include <cstring>

#include "analysis/measurement_facts.h"
#include "app/option_table.h"
#include "app/usage.h"
#include "lorvenk/lorvenk.h"

using namespace lorvenk::analysis;
using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

namespace {

// Includes the terminating null, so 63 characters fit; snprintf cuts a longer column short instead
// of overrunning the buffer.
constexpr int LEFT_CAPACITY = 64;

// The left column of an option's line: "-b, --bands EDGES", "--threads N".
void left_column(const option_spec& o, char (&left)[LEFT_CAPACITY]) {
    // Room for the four characters of "-x, " and the terminating null; it stays empty for an
    // option without a letter.
    char letter[5] = "";
    if (o.by_letter) {
        std::snprintf(letter, sizeof letter, "-%c, ", o.letter);
    }
    std::snprintf(left, sizeof left, "%s--%s%s%s", letter, o.long_name,
                  o.value_name != nullptr ? " " : "", o.value_name != nullptr ? o.value_name : "");
}

// The accepted rates that the usage text does not name.
constexpr auto FURTHER_RATES =
    rate_list<128>(ACCEPTED_RATES, ACCEPTED_RATE_COUNT, " and ", USAGE_RATES, USAGE_RATE_COUNT);

void write_notes(std::FILE* out) {
    const option_spec& rate = option_of(option_id::rate);
    std::fprintf(out, "    -%c %s also takes %s Hz\n", rate.letter, rate.value_name,
                 FURTHER_RATES.text);

    std::fputs("    ", out);
    const char* joiner = "";
    for (const option_spec& o : OPTIONS) {
        if (o.in_usage) {
            std::fprintf(out, "%s--%s", joiner, o.long_name);
            joiner = ", ";
        }
    }
    std::fputs(": long forms of", out);
    for (const option_spec& o : OPTIONS) {
        if (o.in_usage) {
            std::fprintf(out, " -%c", o.letter);
        }
    }
    std::fputs("\n", out);

    std::fputs("    A long option takes its value as the next word or after \"=\": --rate=16000\n",
               out);

    int outputs = 0;
    for (const option_spec& o : OPTIONS) {
        outputs += o.may_be_standard_output ? 1 : 0;
    }
    std::fputs("    \"-\" as ", out);
    int named = 0;
    for (const option_spec& o : OPTIONS) {
        if (o.may_be_standard_output) {
            std::fprintf(out, "%s%s",
                         named == 0             ? ""
                         : named == outputs - 1 ? " or "
                                                : ", ",
                         o.value_name);
            ++named;
        }
    }
    std::fputs(" is standard output, and the console\n", out);
    std::fputs("    then goes to standard error; only one of them may be \"-\"\n", out);

    std::fputs("    \"-\" as ", out);
    int inputs = 0;
    for (const option_spec& o : OPTIONS) {
        inputs += o.role == file_role::input ? 1 : 0;
    }
    named = 0;
    for (const option_spec& o : OPTIONS) {
        if (o.role == file_role::input) {
            std::fprintf(out, "%s%s",
                         named == 0            ? ""
                         : named == inputs - 1 ? " or "
                                               : ", ",
                         o.value_name);
            ++named;
        }
    }
    std::fputs(" is standard input, for one of them\n", out);
    std::fputs(
        "    lorvenk summary|check|report RECORDS...: the figures of many runs' -j records;\n"
        "    each has -h\n",
        out);
}

} // namespace

// The first pass finds the widest left column and the second pads to it: with a widest of 20
// characters, a column of 12 gets 8 spaces. Both passes must leave out the same options, or the
// width would not fit the lines printed.
void write_option_lines(std::FILE* out, const option_spec* options, int count) {
    int width = 0;
    char left[LEFT_CAPACITY];
    for (int i = 0; i < count; ++i) {
        if (!options[i].in_usage) {
            left_column(options[i], left);
            const int length = static_cast<int>(std::strlen(left));
            width = length > width ? length : width;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!options[i].in_usage) {
            left_column(options[i], left);
            std::fprintf(out, "    %-*s - %s\n", width, left, options[i].help);
        }
    }
}

void write_further_options(std::FILE* out) {
    std::fputs("\nFurther options:\n", out);
    write_option_lines(out, OPTIONS, OPTION_COUNT);
    write_notes(out);
    std::fputs("\nExit status:\n", out);
    std::fprintf(out,
                 "    %d - the run completed: its entry and records were appended (or help was "
                 "shown)\n",
                 EXIT_COMPLETE);
    std::fprintf(out,
                 "    %d - the run, or a pair of --pairs, failed: its message names the cause\n",
                 EXIT_FAILED_RUN);
    std::fprintf(out,
                 "    %d - the command line was malformed: the usage text was printed; or a line "
                 "of --pairs\n"
                 "        was malformed: its message names the line\n",
                 EXIT_USAGE);
}

void write_version(std::FILE* out) {
    std::fprintf(out, "lorvenk %s\n", LORVENK_VERSION_STRING);
}

} // namespace lorvenk::app
