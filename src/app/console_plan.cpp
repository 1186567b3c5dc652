#include "app/console_plan.h"

#include <cstring>

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

bool is_standard_output(const char* path) {
    return path != nullptr && std::strcmp(path, "-") == 0;
}

bool is_standard_input(const char* path) {
    return is_standard_output(path);
}

console_plan plan_console(const command_line& line) {
    bool quiet = false;
    const char* last_value[OPTION_COUNT] = {};
    for (int at = 0; at < line.count; ++at) {
        const read_option_result& option = line.option(at);
        if (option.kind != option_kind::letter || names_no_file(option)) {
            break;
        }
        if (option.option->id == option_id::quiet) {
            quiet = true;
        } else if (option.option->may_be_standard_output) {
            last_value[option.option - OPTIONS] = option.value;
        }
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

} // namespace lorvenk::app
