#include "across_runs/subcommand_words.h"

#include <cstring>

namespace lorvenk::across_runs {

subcommand_word read_subcommand_word(int argc, const char* const* argv, int i,
                                     const subcommand_option* options, int option_count,
                                     bool& options_ended) {
    const char* word = argv[i];
    subcommand_word w{word_kind::operand, -1, word, i + 1};
    if (options_ended || word[0] != '-' || word[1] == '\0') {
        return w;
    }
    if (std::strcmp(word, "--") == 0) {
        options_ended = true;
        w.kind = word_kind::operand;
        w.value = nullptr; // not an operand itself
        return w;
    }
    if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
        w.kind = word_kind::help;
        return w;
    }
    const char* equals = std::strchr(word, '=');
    const std::size_t name_len =
        equals != nullptr ? static_cast<std::size_t>(equals - word) : std::strlen(word);
    w.kind = word_kind::unknown;
    for (int o = 0; o < option_count; ++o) {
        if (std::strlen(options[o].name) != name_len ||
            std::strncmp(options[o].name, word, name_len) != 0) {
            continue;
        }
        w.option = o;
        if (!options[o].takes_value) {
            w.kind = equals != nullptr ? word_kind::extra_value : word_kind::option;
            w.value = nullptr;
        } else if (equals != nullptr) {
            w.kind = word_kind::option;
            w.value = equals + 1;
        } else if (i + 1 >= argc) {
            w.kind = word_kind::no_value;
        } else {
            w.kind = word_kind::option;
            w.value = argv[i + 1];
            w.next = i + 2;
        }
        return w;
    }
    return w;
}

bool take_common_word(const subcommand_word& w, const subcommand_option* options,
                      std::vector<const char*>& operands, bool& help, std::string& fault) {
    switch (w.kind) {
    case word_kind::option:
        return false;
    case word_kind::operand:
        if (w.value != nullptr) { // "--" itself is none
            operands.push_back(w.value);
        }
        return true;
    case word_kind::help:
        help = true;
        return true;
    case word_kind::unknown:
        fault = std::string("Unknown option: ") + w.value;
        return true;
    case word_kind::no_value:
        fault = std::string(options[w.option].name) + " needs a value";
        return true;
    case word_kind::extra_value:
        fault = std::string(options[w.option].name) + " takes no value";
        return true;
    }
    return true;
}

word_cursor words_of(int argc, const char* const* argv, const subcommand_option* options,
                     int option_count) {
    return word_cursor{argc, argv, options, option_count, 0, false, {}, false, std::string()};
}

bool next_own_option(word_cursor& words, subcommand_word& w) {
    while (words.at < words.argc) {
        w = read_subcommand_word(words.argc, words.argv, words.at, words.options,
                                 words.option_count, words.options_ended);
        words.at = w.next;
        if (!take_common_word(w, words.options, words.operands, words.help, words.fault)) {
            return true;
        }
        if (words.help || !words.fault.empty()) {
            return false;
        }
    }
    return false;
}

} // namespace lorvenk::across_runs
