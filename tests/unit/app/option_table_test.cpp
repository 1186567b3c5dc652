// The option table drives the reader and the help: an option described there is read by its
// letter and its long name, and -h prints its line from the table alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/option_reader.h"
#include "app/option_table.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;
using namespace lorvenk::app;

namespace {

// What the help's writer prints for `options`.
std::string option_lines(const option_spec* options, int count) {
    char text[512] = {};
    std::FILE* out = fmemopen(text, sizeof text - 1, "w");
    write_option_lines(out, options, count);
    std::fclose(out);
    return text;
}

read_option_result read_words(std::vector<const char*> words) {
    words.insert(words.begin(), "lorvenk");
    return read_option(static_cast<int>(words.size()), words.data(), 1);
}

} // namespace

// Every option of the table is read by its long name, bare and with "=", and by its letter
// where it has one; one the walk does not take (-h, --version) is no option to it.
TEST(OptionTable, EveryOptionIsReadAsTheTableDescribesIt) {
    for (const option_spec& o : OPTIONS) {
        const std::string name = std::string("--") + o.long_name;
        const std::string letter = std::string("-") + o.letter + "rest";
        const std::string with_equals = name + "=x";
        const read_option_result by_name = read_words({name.c_str(), "x"});
        const read_option_result by_letter = read_words({letter.c_str(), "x"});
        const read_option_result after_equals = read_words({with_equals.c_str()});
        if (o.first_only) {
            EXPECT_EQ(by_name.kind, option_kind::not_option) << name;
            EXPECT_EQ(by_letter.kind, option_kind::not_option) << letter;
            continue;
        }
        EXPECT_EQ(by_name.kind, option_kind::letter) << name;
        EXPECT_EQ(by_name.option, &o) << name;
        EXPECT_EQ(by_name.next, o.value == option_value::none ? 2 : 3) << name;
        EXPECT_EQ(after_equals.kind,
                  o.value == option_value::none ? option_kind::extra_value : option_kind::letter)
            << name;
        EXPECT_EQ(by_letter.option, o.by_letter ? &o : nullptr) << letter;
    }
}

// A made-up table printed by the help's writer: the column follows the longest left side, a
// long-only option has no letter, and the usage text's options are left to it.
TEST(OptionTable, HelpLinesAreWrittenFromTheTable) {
    option_spec options[3] = {};
    options[0] = {.letter = 'x',
                  .long_name = "extra",
                  .value = option_value::text,
                  .by_letter = true,
                  .value_name = "AMOUNT",
                  .help = "how much more"};
    options[1] = {.letter = 'u',
                  .long_name = "usual",
                  .value = option_value::file,
                  .by_letter = true,
                  .value_name = "u_f",
                  .help = "not here",
                  .in_usage = true};
    options[2] = {.long_name = "long-only-switch",
                  .value = option_value::none,
                  .by_letter = false,
                  .help = "no letter"};
    EXPECT_EQ(option_lines(options, 3), "    -x, --extra AMOUNT - how much more\n"
                                        "    --long-only-switch - no letter\n");
}

// The walk's outputs that may be "-" and the clash check's files come from the table's roles.
TEST(OptionTable, ClashCheckComparesEveryFileInputsFirst) {
    std::string order;
    for (const option_spec* o : NAMED_FILES.options) {
        order += std::string(order.empty() ? "" : " ") + option_word(*o);
    }
    EXPECT_EQ(order, "-i -o -v --pairs -t -c -j -p -g"); // --pairs: an input of its own
    EXPECT_EQ(INPUT_FILES, 4);
}

// Past the options it holds in itself the reader goes on in the same order, up to the first
// word that is no option.
TEST(OptionTable, LongCommandLinesAreReadWhole) {
    std::vector<std::string> words = {"lorvenk"};
    for (int n = 0; n < 3 * HELD_OPTIONS; ++n) {
        words.push_back(n % 2 == 0 ? "-q" : "--rate=" + std::to_string(n));
    }
    words.push_back("stray");
    words.push_back("-q");
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    const command_line line = read_command_line(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(line.count, 3 * HELD_OPTIONS + 1);
    for (int at = 0; at < 3 * HELD_OPTIONS; ++at) {
        ASSERT_EQ(line.option(at).kind, option_kind::letter) << at;
        ASSERT_EQ(line.option(at).option->letter, at % 2 == 0 ? 'q' : 'r') << at;
        if (at % 2 == 1) {
            const std::string& word = words[static_cast<std::size_t>(at) + 1];
            ASSERT_STREQ(line.option(at).value, word.c_str() + 7); // after "--rate="
        }
    }
    EXPECT_EQ(line.option(3 * HELD_OPTIONS).kind, option_kind::not_option);
}
