/*
 * Captures what the tool's fault and usage printers write, by giving them a stream in memory, then
 * cuts the usage text and the line ends off the fault's text.
 */
#include "tool_message.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/usage.h"

namespace {

template <typename Print>
std::string printed(Print print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (out == nullptr) {
        throw std::bad_alloc();
    }
    print(out);
    // Closing the stream brings buffer and size up to date, so the string is built after it.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

std::string tool_message(const run_fault& f) {
    std::string text = printed([&f](std::FILE* out) { report_fault(f, out); });
    const std::string usage = printed([](std::FILE* out) { print_usage(out); });
    // The length test comes first, so the subtraction cannot wrap.
    if (text.size() >= usage.size() &&
        text.compare(text.size() - usage.size(), usage.size(), usage) == 0) {
        text.resize(text.size() - usage.size());
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}
