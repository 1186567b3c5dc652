#include "app/option_reader.h"

#include <cstring>

#include "app/long_options.h"

bool letter_in(char letter, const char* letters) {
    return letter != '\0' && std::strchr(letters, letter) != nullptr;
}

read_option_result read_option(int argc, const char* const* argv, int i) {
    const char* word = argv[i];
    read_option_result r{option_kind::not_option, '\0', nullptr, i + 1};
    if (word[0] != '-') {
        return r;
    }
    const char* after_equals = nullptr;
    if (word[1] == '-') {
        const long_option_word named = read_long_option(word);
        r.letter = named.letter;
        after_equals = named.value;
    } else {
        r.letter = word[1];
    }
    if (!letter_in(r.letter, OPTION_LETTERS)) {
        r.letter = '\0';
        return r;
    }
    if (letter_in(r.letter, FLAG_LETTERS)) {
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
    r.kind = option_kind::letter;
    r.value = argv[i + 1];
    r.next = i + 2;
    return r;
}
