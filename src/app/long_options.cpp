#include "app/long_options.h"

#include <cstring>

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
    return {option, equals != nullptr ? equals + 1 : nullptr};
}

} // namespace lorvenk::app
