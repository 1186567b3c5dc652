#include "app/option_table.h"

#include <cstring>

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

const option_spec* option_of_letter(char letter) {
    for (const option_spec& o : OPTIONS) {
        if (o.letter == letter && letter != '\0' && o.by_letter) {
            return &o;
        }
    }
    return nullptr;
}

const option_spec* option_of_long_name(const char* name, std::size_t length) {
    for (const option_spec& o : OPTIONS) {
        // The lengths must agree because `name` need not end there: "rate=16000" with length 4
        // finds "rate".
        if (std::strlen(o.long_name) == length && std::strncmp(o.long_name, name, length) == 0) {
            return &o;
        }
    }
    return nullptr;
}

namespace {

constexpr std::size_t WORD_CAPACITY = 24;

struct option_words {
    char word[OPTION_COUNT][WORD_CAPACITY];
};

constexpr option_words words_of_options() {
    option_words words{};
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const option_spec& o = OPTIONS[i];
        char* w = words.word[i];
        std::size_t n = 0;
        w[n++] = '-';
        if (o.by_letter) {
            w[n++] = o.letter;
        } else {
            w[n++] = '-';
            for (const char* c = o.long_name; *c != '\0' && n + 1 < WORD_CAPACITY; ++c) {
                w[n++] = *c;
            }
        }
        w[n] = '\0';
    }
    return words;
}

constexpr option_words OPTION_WORDS = words_of_options();

} // namespace

const char* option_word(const option_spec& option) {
    return OPTION_WORDS.word[&option - OPTIONS];
}

} // namespace lorvenk::app
