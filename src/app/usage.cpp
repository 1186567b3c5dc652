#include "app/usage.h"

void write_banner(std::FILE* out) {
    std::fputs("===================================================================\n", out);
    std::fputs("Trelmoric tool, V1.0\n", out);
    std::fputs("------------------------------------------\n", out);
    std::fputs("===================================================================\n", out);
}

void print_usage(std::FILE* out) {
    std::fputs(" Usage: lorvenk  -i original_f  -o processed_f  -t results_f  -r Fs  [-v VAD_f]\n\n",
               out);
    std::fputs("    -i original_f  - reference binary file\n", out);
    std::fputs("    -o processed_f - evaluated binary file\n", out);
    std::fputs("    -t results_f   - results text file\n", out);
    std::fputs("    -r Fs          - sampling frequency [8000, 16000, 32000, 48000] in Hz\n", out);
    std::fputs("    -v VAD_f       - VAD Flag binary file (One 16 Bits Flag per Frame), optional\n",
               out);
}

int report_fault(const run_fault& f, std::FILE* console) {
    print_fault_message(f, console);
    if (usage_follows(f.kind)) {
        print_usage(console);
    }
    switch (end_of(f.kind)) {
    case fault_end::complete:
        return EXIT_COMPLETE;
    case fault_end::command_line:
        return EXIT_USAGE;
    default:
        return EXIT_FAILED_RUN;
    }
}
