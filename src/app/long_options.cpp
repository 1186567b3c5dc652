#include "app/long_options.h"

#include <cstring>

namespace {

struct long_name {
    const char* name;
    char letter;
};

constexpr long_name LONG_NAMES[] = {
    {"reference", 'i'}, {"processed", 'o'}, {"results", 't'}, {"rate", 'r'},  {"vad", 'v'},
    {"bands", 'b'},     {"csv", 'c'},       {"json", 'j'},    {"trace", 'p'}, {"picture", 'g'},
    {"quiet", 'q'},     {"help", 'h'},      {"channel", 'k'}, {"delay", 'd'}, {"version", 'V'},
    {"threads", 'n'},   {"lock-timeout", 'w'},
};

} // namespace

long_option_word read_long_option(const char* word) {
    const char* name = word + 2;
    const char* equals = std::strchr(name, '=');
    const std::size_t length =
        equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    for (const long_name& known : LONG_NAMES) {
        if (std::strlen(known.name) == length && std::strncmp(known.name, name, length) == 0) {
            return {known.letter, equals != nullptr ? equals + 1 : nullptr};
        }
    }
    return {'\0', nullptr};
}
