#include "across_runs/shared_text.h"

#include <array>
#include <mutex>
#include <unordered_set>

namespace lorvenk::across_runs {

namespace {

// Each text once; a set's elements stay where they are as it grows.
struct text_pool {
    std::mutex lock;
    std::unordered_set<std::string> texts;
};

text_pool& pool() {
    static text_pool* const kept = new text_pool(); // never destroyed: runs point into it
    return *kept;
}

const std::string* kept_in_pool(std::string_view text) {
    text_pool& p = pool();
    const std::lock_guard<std::mutex> held(p.lock);
    return &*p.texts.emplace(text).first;
}

const std::string& kept_empty() {
    static const std::string* const empty = kept_in_pool(std::string_view());
    return *empty;
}

// The texts a thread kept last: a records file repeats the same few in every line, and these
// are found without taking the pool's lock.
constexpr std::size_t RECENT = 8;
struct recent_texts {
    std::array<const std::string*, RECENT> text{};
    std::size_t next = 0;
};
thread_local recent_texts recent;

const std::string* kept(std::string_view text) {
    for (const std::string* t : recent.text) {
        if (t != nullptr && *t == text) {
            return t;
        }
    }
    const std::string* found = kept_in_pool(text);
    recent.text[recent.next] = found;
    recent.next = (recent.next + 1) % RECENT;
    return found;
}

} // namespace

shared_text::shared_text() : text_(&kept_empty()) {}

shared_text::shared_text(std::string_view text)
    : text_(text.empty() ? &kept_empty() : kept(text)) {}

} // namespace lorvenk::across_runs
