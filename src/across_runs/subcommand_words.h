#pragma once

#include <string>
#include <vector>

namespace lorvenk::across_runs {

// The words of a subcommand's command line (after its name): long options, "--name VALUE"
// or "--name=VALUE", anywhere among the operands; "-h" or "--help" anywhere; "--" ends the
// options, and "-" is an operand (standard input).
struct subcommand_option {
    const char* name; // with its "--"
    bool takes_value;
};

enum class word_kind {
    operand,
    option, // `option` is the index into the options given
    help,
    unknown,     // a word beginning with "-" that names no option
    no_value,    // an option that takes a value is the last word
    extra_value, // a flag given a value after "="
};

struct subcommand_word {
    word_kind kind;
    int option;
    const char* value; // the operand, or the option's value
    int next;          // the index of the word after it
};

// Reads the word at argv[i], i < argc; `options_ended` is set by "--" and kept.
subcommand_word read_subcommand_word(int argc, const char* const* argv, int i,
                                     const subcommand_option* options, int option_count,
                                     bool& options_ended);

// Takes the words every command reads alike: an operand is added to `operands`, help sets
// `help`, and a malformed word sets `fault` to its message. False for one of the command's
// options, which the command acts on itself.
bool take_common_word(const subcommand_word& w, const subcommand_option* options,
                      std::vector<const char*>& operands, bool& help, std::string& fault);

// The words of a command line read one after another.
struct word_cursor {
    int argc;
    const char* const* argv;
    const subcommand_option* options;
    int option_count;
    int at;                            // the next word
    bool options_ended;                // after "--"
    std::vector<const char*> operands; // in order
    bool help;                         // -h or --help was given
    std::string fault;                 // the message of a malformed word
};

word_cursor words_of(int argc, const char* const* argv, const subcommand_option* options,
                     int option_count);

// Moves on to the next of the command's own options, into `w`, taking the words every
// command reads alike on the way. False at the end of the words, and at help or a malformed
// word, with `help` or `fault` set.
bool next_own_option(word_cursor& words, subcommand_word& w);

} // namespace lorvenk::across_runs
