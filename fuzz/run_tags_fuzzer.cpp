// Tags as --tag gives them, one KEY=VALUE a line of the input; those the tool accepts (a valid
// key, given once, and a value on one line) go into a results entry and a CSV cell. Both must
// read back as the very tags: the entry's "Tags:" line, with its escapes and quotes, holds no
// control byte; the cell splits at its unescaped ';'.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "outputs/delay_note.h"
#include "outputs/results_entry.h"
#include "outputs/run_tags.h"
#include "run/measured_bands.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace {

void require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The value of one escape of the entry's command line at `text[at]` (just after its '\'),
// moving `at` past it.
char unescaped(const std::string& text, std::size_t& at) {
    require(at < text.size());
    const char c = text[at++];
    if (c == 'n') {
        return '\n';
    }
    if (c == 'r') {
        return '\r';
    }
    if (c == 't') {
        return '\t';
    }
    if (c == '\\' || c == '"') {
        return c;
    }
    require(c >= '0' && c <= '3' && at + 1 < text.size());
    const int value = (c - '0') * 64 + (text[at] - '0') * 8 + (text[at + 1] - '0');
    at += 2;
    return static_cast<char>(value);
}

// The tags of a "Tags:" line, read as a person or a script would.
std::vector<run_tag> read_tags_line(const std::string& line) {
    std::vector<run_tag> tags;
    std::size_t at = 5; // after "Tags:"
    while (at < line.size()) {
        require(line[at] == ' ');
        ++at;
        run_tag tag;
        while (at < line.size() && line[at] != '=') {
            tag.key += line[at++];
        }
        require(at < line.size());
        ++at;
        const bool quoted = at < line.size() && line[at] == '"';
        at += quoted ? 1 : 0;
        for (;;) {
            if (quoted) {
                require(at < line.size());
                if (line[at] == '"') {
                    ++at;
                    break;
                }
            } else if (at == line.size() || line[at] == ' ') {
                break;
            }
            const char c = line[at++];
            tag.value += c == '\\' ? unescaped(line, at) : c;
        }
        tags.push_back(tag);
    }
    return tags;
}

std::vector<run_tag> read_cell(const std::string& cell) {
    std::vector<run_tag> tags;
    run_tag tag;
    bool in_value = false;
    for (std::size_t at = 0; at < cell.size(); ++at) {
        const char c = cell[at];
        if (!in_value) {
            if (c == '=') {
                in_value = true;
            } else {
                tag.key += c;
            }
        } else if (c == '\\') {
            require(++at < cell.size());
            tag.value += cell[at];
        } else if (c == ';') {
            tags.push_back(tag);
            tag = run_tag{};
            in_value = false;
        } else {
            tag.value += c;
        }
    }
    if (in_value) {
        tags.push_back(tag);
    }
    return tags;
}

bool same_tags(const std::vector<run_tag>& a, const std::vector<run_tag>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<run_tag> tags;
    std::set<std::string> keys;
    for (std::size_t start = 0; start <= text.size() && tags.size() < 16;) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) {
            run_tag tag{word.substr(0, equals), word.substr(equals + 1)};
            if (is_tag_key(tag.key) && is_tag_value(tag.value) && keys.insert(tag.key).second) {
                tags.push_back(tag);
            }
        }
        start = end + 1;
    }
    if (tags.empty()) {
        return 0;
    }
    const char* argv[] = {"lorvenk"};
    const measured_bands bands{};
    const delay_note delay{false, 0, 8000.0f};
    const std::string entry = format_results_entry(1, argv, false, bands, delay, tags.data(),
                                                   static_cast<int>(tags.size()));
    const std::size_t first = entry.find('\n');
    require(first != std::string::npos);
    const std::size_t second = entry.find('\n', first + 1);
    require(second != std::string::npos);
    const std::string line = entry.substr(first + 1, second - first - 1);
    require(line.rfind("Tags:", 0) == 0);
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte >= 0x20 && byte != 0x7F);
    }
    require(same_tags(read_tags_line(line), tags));
    require(same_tags(read_cell(tags_cell_text(tags.data(), static_cast<int>(tags.size()))), tags));
    return 0;
}
