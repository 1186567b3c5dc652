#include "app/help_text.h"

#include "lorvenk/lorvenk.h"

void write_further_options(std::FILE* out) {
    static const char* const LINES[] = {
        "\n",
        "Further options:\n",
        "    -b, --bands EDGES       - band upper edges in Hz for this run, e.g. 300,3400,8000\n",
        "    -c, --csv csv_f         - CSV rows of the run's figures, appended\n",
        "    -j, --json json_f       - one JSON Lines record of the run, appended\n",
        "    -p, --trace trace_f     - per-frame trace in CSV, created or replaced\n",
        "    -g, --picture picture_f - picture of the gain per band in SVG, created or replaced\n",
        "    -d, --delay N|auto[:MS] - the processed signal runs N samples late; auto finds N\n",
        "    -k, --channel N         - channel N, from 1, of every multi-channel audio file\n",
        "    -q, --quiet             - nothing on success; on failure its message, on stderr\n",
        "    --threads N             - analyse on N threads, 1 to 64 (default: CPUs, at most 8)\n",
        "    --lock-timeout S        - wait at most S seconds for a locked output (default: 60)\n",
        "    -h, --help              - this text (as the first argument)\n",
        "    --version               - the version (as the first argument)\n",
        "    -r Fs also takes 11025, 12000, 22050, 24000, 44100, 88200 and 96000 Hz\n",
        "    --reference, --processed, --results, --rate, --vad: long forms of -i -o -t -r -v\n",
        "    A long option takes its value as the next word or after \"=\": --rate=16000\n",
        "    \"-\" as results_f, csv_f, json_f or trace_f is standard output, and the console\n",
        "    then goes to standard error; only one of them may be \"-\"\n",
        "\n",
        "Exit status:\n",
        "    0 - the run completed: its entry and records were appended (or help was shown)\n",
        "    1 - the run failed: its message names the cause\n",
        "    2 - the command line was malformed: the usage text was printed\n",
    };
    for (const char* line : LINES) {
        std::fputs(line, out);
    }
}

void write_version(std::FILE* out) {
    std::fprintf(out, "lorvenk %s\n", LORVENK_VERSION_STRING);
}
