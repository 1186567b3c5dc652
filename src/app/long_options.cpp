#include "app/long_options.h"

#include <cstring>
#include <string_view>

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

long_option_word read_long_option(const char* word) {
    const char* name = word + 2;
    const char* equals = std::strchr(name, '=');
    const std::size_t length =
        equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    const option_spec* option = option_of_long_name(name, length);
    if (option == nullptr) {
        return {nullptr, nullptr};
    }
    // "--rate=" gives an empty value, not nullptr.
    return {option, equals != nullptr ? equals + 1 : nullptr};
}

namespace {

constexpr std::size_t LONGEST_NAME = 32;

// Letters added, dropped, changed, or two neighbours swapped, that make `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::size_t before[LONGEST_NAME + 1];
    std::size_t previous[LONGEST_NAME + 1];
    std::size_t current[LONGEST_NAME + 1];
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
        before[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            std::size_t best = changed;
            best = previous[j] + 1 < best ? previous[j] + 1 : best;
            best = current[j - 1] + 1 < best ? current[j - 1] + 1 : best;
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
                before[j - 2] + 1 < best) {
                best = before[j - 2] + 1;
            }
            current[j] = best;
        }
        for (std::size_t j = 0; j <= b.size(); ++j) {
            before[j] = previous[j];
            previous[j] = current[j];
        }
    }
    return previous[b.size()];
}

} // namespace

const option_spec* nearest_long_option(const char* name, std::size_t length) {
    const std::string_view given(name, length);
    if (given.empty() || given.size() > LONGEST_NAME) {
        return nullptr;
    }
    const option_spec* begun = nullptr;
    int begun_count = 0;
    const option_spec* nearest = nullptr;
    std::size_t nearest_distance = 0;
    for (const option_spec& o : OPTIONS) {
        const std::string_view long_name(o.long_name);
        if (long_name.size() > LONGEST_NAME) {
            continue;
        }
        if (long_name.substr(0, given.size()) == given) {
            begun = &o;
            ++begun_count;
        }
        const std::size_t distance = edit_distance(given, long_name);
        if (nearest == nullptr || distance < nearest_distance) {
            nearest = &o;
            nearest_distance = distance;
        }
    }
    const std::size_t allowed = given.size() < 9 ? (given.size() + 2) / 3 : 3;
    if (nearest != nullptr && nearest_distance <= allowed) {
        return nearest;
    }
    return begun_count == 1 ? begun : nullptr;
}

} // namespace lorvenk::app
