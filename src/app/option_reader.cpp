#include "app/option_reader.h"

#include <cstring>

#include "app/long_options.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

read_option_result read_option(int argc, const char* const* argv, int i) {
    const char* word = argv[i];
    read_option_result r{option_kind::not_option, nullptr, nullptr, i + 1};
    if (word[0] != '-') {
        return r;
    }
    const char* after_equals = nullptr;
    const option_spec* option = nullptr;
    if (word[1] == '-') {
        const long_option_word named = read_long_option(word);
        option = named.option;
        after_equals = named.value;
    } else {
        option = option_of_letter(word[1]);
    }
    // An option reserved for the first argument is reported like an unknown word, so in "-q -h"
    // the walk stops at "-h".
    if (option == nullptr || option->first_only) {
        return r;
    }
    r.option = option;
    if (option->value == option_value::none) {
        r.kind = after_equals != nullptr ? option_kind::extra_value : option_kind::letter;
        return r;
    }
    if (after_equals != nullptr) {
        r.kind = option_kind::letter;
        r.value = after_equals;
        return r;
    }
    if (i + 1 >= argc) {
        r.kind = option_kind::no_value;
        return r;
    }
    // The next word is taken whatever it begins with, so "-t -" gives the value "-".
    r.kind = option_kind::letter;
    r.value = argv[i + 1];
    r.next = i + 2;
    return r;
}

namespace {

// An option that only the first argument may give: its long name exactly, or its letter
// (only the letter counts: "-hx" asks for help).
const option_spec* first_only_option(int argc, const char* const* argv) {
    if (argc < 2) {
        return nullptr;
    }
    const char* word = argv[1];
    for (const option_spec& o : OPTIONS) {
        if (!o.first_only) {
            continue;
        }
        const bool by_name =
            word[0] == '-' && word[1] == '-' && std::strcmp(word + 2, o.long_name) == 0;
        const bool by_letter = o.by_letter && word[0] == '-' && word[1] == o.letter;
        if (by_name || by_letter) {
            return &o;
        }
    }
    return nullptr;
}

} // namespace

command_line read_command_line(int argc, const char* const* argv) {
    command_line line{argc, argv, first_only_option(argc, argv), 0, {}, {}};
    // A first-only option is walked over too: "-h" alone sets `first` and also leaves one
    // `not_option` result, so count is 1.
    for (int i = 1; i < argc;) {
        const read_option_result option = read_option(argc, argv, i);
        if (line.count < HELD_OPTIONS) {
            line.held[line.count] = option;
        } else {
            line.more.push_back(option);
        }
        ++line.count;
        if (option.kind != option_kind::letter) {
            break;
        }
        i = option.next;
    }
    return line;
}

// Expects a result of kind `letter`: with `no_value` the option is set but its value is null.
bool names_no_file(const read_option_result& option) {
    return option.option != nullptr && option.option->value == option_value::file &&
           option.value[0] == '\0';
}

} // namespace lorvenk::app
