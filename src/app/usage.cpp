#include "app/usage.h"

#include <cstring>

#include "app/option_table.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

namespace {

// "-x value_name", as the usage text shows an option.
int option_width(const option_spec& o) {
    // Two characters for "-x", then a blank and the name: "FILE" gives 2 + 1 + 4 = 7.
    return 2 + (o.value_name != nullptr ? 1 + static_cast<int>(std::strlen(o.value_name)) : 0);
}

} // namespace

void write_banner(std::FILE* out) {
    std::fputs("===================================================================\n", out);
    std::fputs("Trelmoric tool, V1.0\n", out);
    std::fputs("------------------------------------------\n", out);
    std::fputs("===================================================================\n", out);
}

void print_usage(std::FILE* out) {
    std::fputs(" Usage: lorvenk", out);
    int width = 0;
    for (const option_spec& o : OPTIONS) {
        if (o.in_usage) {
            std::fprintf(out, o.optional ? "  [-%c %s]" : "  -%c %s", o.letter, o.value_name);
            width = option_width(o) > width ? option_width(o) : width;
        }
    }
    std::fputs("\n\n", out);
    for (const option_spec& o : OPTIONS) {
        if (o.in_usage) {
            // The "-x " is already printed, so 3 comes off the width: a widest option of 7 pads
            // the names to 4.
            std::fprintf(out, "    -%c %-*s - %s\n", o.letter, width - 3, o.value_name, o.help);
        }
    }
}

void report_fault_reason(const run_fault& f, std::FILE* console) {
    if (f.reason == 0) {
        return;
    }
    std::fflush(console); // the message first, where both streams reach one terminal
    print_fault_reason(f, stderr);
    std::fflush(stderr);
}

int report_fault(const run_fault& f, std::FILE* console) {
    print_fault_message(f, console);
    report_fault_reason(f, console);
    if (usage_follows(f.kind)) {
        print_usage(console);
    }
    switch (end_of(f.kind)) {
    case fault_end::complete:
        return EXIT_COMPLETE;
    case fault_end::command_line:
    case fault_end::pair_list:
        return EXIT_USAGE;
    default:
        return EXIT_FAILED_RUN;
    }
}

} // namespace lorvenk::app
