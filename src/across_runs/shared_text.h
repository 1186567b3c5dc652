#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lorvenk::across_runs {

// A text that many runs hold alike (the records file, the tool, its version, the band
// preset), kept once for the whole process: a run holds a pointer to it instead of a copy.
// Texts are never released, so a pointer stays good as long as the process runs. Safe to
// make in several threads at once.
class shared_text {
  public:
    shared_text();
    explicit shared_text(std::string_view text);
    explicit shared_text(const std::string& text) : shared_text(std::string_view(text)) {}
    shared_text(const char* text) : shared_text(std::string_view(text)) {}
    shared_text& operator=(std::string_view text) { return *this = shared_text(text); }
    shared_text& operator=(const std::string& text) { return *this = shared_text(text); }
    shared_text& operator=(const char* text) { return *this = shared_text(text); }

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }
    bool empty() const { return text_->empty(); }
    std::size_t size() const { return text_->size(); }
    const char* c_str() const { return text_->c_str(); }

  private:
    const std::string* text_;
};

// Texts are kept once, so the same text is the same pointer.
inline bool operator==(const shared_text& a, const shared_text& b) {
    return &a.str() == &b.str();
}
inline bool operator==(const shared_text& a, const std::string& b) {
    return a.str() == b;
}
inline bool operator==(const shared_text& a, std::string_view b) {
    return a.str() == b;
}
inline bool operator==(const shared_text& a, const char* b) {
    return a.str() == b;
}

} // namespace lorvenk::across_runs
