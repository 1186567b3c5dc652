// A --pairs list as text. parse_pair_list must refuse with a line of the list, or give pairs
// in line order whose files are non-empty names without a tab, a newline or a NUL byte, "-"
// for none of the signals, and whose tags are valid, each key once per line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/pair_list.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;
using namespace lorvenk::app;

namespace {

void require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool plain_name(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string("\t\n\0", 3)) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    long lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    std::vector<listed_pair> pairs;
    const run_fault f = parse_pair_list(text, "l.tsv", pairs);
    if (f.kind != fault::none) {
        require(f.kind == fault::bad_pair_line && f.values[0] >= 1 && f.values[0] <= lines &&
                f.detail[0] != '\0');
        return 0;
    }
    int previous = 0;
    for (const listed_pair& pair : pairs) {
        require(pair.line > previous && pair.line <= lines);
        previous = pair.line;
        require(plain_name(pair.reference) && plain_name(pair.processed));
        require(pair.reference != "-" && pair.processed != "-");
        require(pair.flags.empty() || (plain_name(pair.flags) && pair.flags != "-"));
        std::set<std::string> keys;
        for (const run_tag& tag : pair.tags) {
            require(is_tag_key(tag.key) && is_tag_value(tag.value));
            require(keys.insert(tag.key).second);
        }
    }
    return 0;
}
