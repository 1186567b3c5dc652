#include "app/console_plan.h"

#include <cstring>

#include "app/option_reader.h"

bool is_standard_output(const char* path) {
    return path != nullptr && std::strcmp(path, "-") == 0;
}

bool is_standard_input(const char* path) { return is_standard_output(path); }

console_plan plan_console(int argc, const char* const* argv) {
    bool quiet = false;
    const char* last_value[4] = {nullptr, nullptr, nullptr, nullptr}; // of t, c, j, p
    for (int i = 1; i < argc;) {
        const read_option_result option = read_option(argc, argv, i);
        if (option.kind != option_kind::letter ||
            (letter_in(option.letter, FILE_LETTERS) && option.value[0] == '\0')) {
            break;
        }
        if (option.letter == 'q') {
            quiet = true;
        } else if (letter_in(option.letter, STANDARD_OUTPUT_LETTERS)) {
            last_value[std::strchr(STANDARD_OUTPUT_LETTERS, option.letter) -
                       STANDARD_OUTPUT_LETTERS] = option.value;
        }
        i = option.next;
    }
    bool data_on_stdout = false;
    for (const char* value : last_value) {
        data_on_stdout = data_on_stdout || is_standard_output(value);
    }
    if (quiet) {
        return {nullptr, stderr};
    }
    if (data_on_stdout) {
        return {stderr, stderr};
    }
    return {stdout, stdout};
}
