#include "app/subcommand.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "across_runs/check_command.h"
#include "across_runs/report_command.h"
#include "across_runs/summary_command.h"
#include "app/usage.h"

using namespace lorvenk::run;
using namespace lorvenk::across_runs;

namespace lorvenk::app {

bool is_subcommand(const char* word) {
    return std::strcmp(word, "summary") == 0 || std::strcmp(word, "check") == 0 ||
           std::strcmp(word, "report") == 0;
}

int run_subcommand(int argc, const char* const* argv) {
    subcommand_result result{EXIT_COMPLETE, std::string(), std::string()};
    try {
        const char* word = argv[1];
        result = std::strcmp(word, "summary") == 0 ? run_summary_command(argc - 2, argv + 2)
                 : std::strcmp(word, "check") == 0 ? run_check_command(argc - 2, argv + 2)
                                                   : run_report_command(argc - 2, argv + 2);
    } catch (const std::bad_alloc&) {
        result =
            subcommand_result{EXIT_FAILED_RUN, std::string(), std::string("Out of memory !!\n")};
    }
    if (!result.err.empty()) {
        std::fwrite(result.err.data(), 1, result.err.size(), stderr);
        std::fflush(stderr);
    }
    if (!result.out.empty()) {
        std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("Error writing standard output !!\n", stderr);
        return EXIT_FAILED_RUN;
    }
    return result.status;
}

} // namespace lorvenk::app
