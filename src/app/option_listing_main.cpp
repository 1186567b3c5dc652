// Run while the tool is built: `--bash FILE` writes the bash completion to FILE, `--list` every
// option of every command, one "COMMAND<TAB>OPTION<TAB>VALUE" line each (COMMAND "lorvenk" for the
// measuring command; VALUE none, file or text), for the test of the manual pages.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/option_listing.h"

using namespace lorvenk::app;

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bash") == 0) {
        const std::string script = bash_completion();
        std::FILE* out = std::fopen(argv[2], "w");
        if (out == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
        const bool written = std::fwrite(script.data(), 1, script.size(), out) == script.size();
        return std::fclose(out) == 0 && written ? 0 : 1;
    } else if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const listed_option& o : every_option()) {
            const char* value = o.value == listed_value::none   ? "none"
                                : o.value == listed_value::file ? "file"
                                                                : "text";
            std::printf("%s\t%s\t%s\n", o.command.empty() ? "lorvenk" : o.command.c_str(),
                        o.name.c_str(), value);
        }
    } else {
        std::fputs("usage: lorvenk_options --bash FILE | --list\n", stderr);
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
