#pragma once

// One option of the command line, read at a word index: a letter ("-r", or "-rate": only the
// letter counts) or a long name ("--rate"), with its value as the next word or, for a long
// name, after "=" ("--rate=16000").
enum class option_kind {
    letter,      // `letter` and, unless it is a flag, `value`
    not_option,  // a word that does not begin with "-", or a letter or name nobody knows
    no_value,    // an option that takes a value is the last word
    extra_value, // a long flag given a value after "=": "--quiet=1"
};

struct read_option_result {
    option_kind kind;
    char letter;       // 'V' for "--version"
    const char* value; // nullptr for a flag
    int next;          // the index of the word after the option
};

// The letters the walk accepts; all but FLAG_LETTERS take a value.
constexpr const char* OPTION_LETTERS = "iortvbcjpgqkdnw";
// Letters that stand only for a long name: "--threads" is 'n', "--lock-timeout" 'w'; "-n"
// and "-w" are no options.
constexpr const char* LONG_ONLY_LETTERS = "nw";
constexpr const char* FLAG_LETTERS = "q";
// Options whose value names a file: an empty value is a usage fault.
constexpr const char* FILE_LETTERS = "iotvcjpg";

bool letter_in(char letter, const char* letters);

// Reads the option at argv[i], i < argc.
read_option_result read_option(int argc, const char* const* argv, int i);
