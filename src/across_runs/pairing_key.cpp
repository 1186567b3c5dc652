#include "across_runs/pairing_key.h"

#include <algorithm>
#include <cstring>

#include "across_runs/run_groups.h"
#include "outputs/run_tags.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

void append_bytes(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}

void append_field(std::string& out, const std::string* value) {
    const std::size_t size = value != nullptr ? value->size() + 1 : 0; // 0: no such tag
    append_bytes(out, &size, sizeof size);
    if (value != nullptr) {
        out += *value;
    }
}

bool same_tag(const recorded_run& a, const recorded_run& b, const std::string& tag) {
    const std::string* x = tag_value(a, tag);
    const std::string* y = tag_value(b, tag);
    return x == nullptr ? y == nullptr : y != nullptr && *x == *y;
}

void add_part(std::string& out, const std::string& part) {
    out += out.empty() ? "" : ", ";
    out += part;
}

// Takes one part of a --key value ending at `end`.
bool take_part(const std::string& part, pairing_key& key) {
    bool* const flags[] = {&key.reference, &key.processed, &key.processed_name, &key.channel};
    const char* const names[] = {"reference", "processed", "processed-name", "channel"};
    for (int i = 0; i < 4; ++i) {
        if (part == names[i]) {
            if (*flags[i]) {
                return false;
            }
            *flags[i] = true;
            return !(key.processed && key.processed_name);
        }
    }
    return false;
}

} // namespace

std::string key_bytes(const recorded_run& run, const pairing_key& key) {
    std::string out;
    append_key_bytes(out, run, key);
    return out;
}

void append_key_bytes(std::string& out, const recorded_run& run, const pairing_key& key) {
    if (key.reference) {
        append_field(out, &run.reference);
    }
    if (key.processed) {
        append_field(out, &run.processed);
    }
    if (key.processed_name) {
        const std::string name = file_name_of(run.processed);
        append_field(out, &name);
    }
    if (key.channel) {
        append_bytes(out, &run.channel, sizeof run.channel);
    }
    for (const std::string& tag : key.tags) {
        append_field(out, tag_value(run, tag));
    }
    for (const recorded_band& band : run.bands) {
        append_bytes(out, &band.band, sizeof band.band);
        append_bytes(out, &band.low_hz, sizeof band.low_hz);
        append_bytes(out, &band.high_hz, sizeof band.high_hz);
    }
}

namespace {

std::string shown_key(const recorded_run& run, const pairing_key& key, bool folder_shown) {
    std::string out;
    const auto part = [&out](const std::string& text) {
        out += out.empty() ? "" : " ";
        out += text;
    };
    if (key.reference) {
        part(run.reference);
    }
    if (key.processed) {
        part(run.processed);
    }
    if (key.processed_name) {
        part(folder_shown ? run.processed : file_name_of(run.processed));
    }
    if (key.channel && run.channel > 0) {
        part("channel " + std::to_string(run.channel));
    }
    for (const std::string& tag : key.tags) {
        const std::string* value = tag_value(run, tag);
        part(value != nullptr ? tag + "=" + *value : tag);
    }
    return out;
}

} // namespace

std::string key_text(const recorded_run& run, const pairing_key& key) {
    return shown_key(run, key, true);
}

std::string exact_key_text(const recorded_run& run, const pairing_key& key) {
    return shown_key(run, key, false);
}

std::string parts_telling_apart(const recorded_run& a, const recorded_run& b,
                                const pairing_key& key) {
    std::string out;
    if (!key.reference && a.reference != b.reference) {
        add_part(out, "reference");
    }
    if (!key.processed && a.processed != b.processed) {
        add_part(out, "processed");
    }
    if (!key.processed && !key.processed_name &&
        file_name_of(a.processed) != file_name_of(b.processed)) {
        add_part(out, "processed-name");
    }
    if (!key.channel && a.channel != b.channel) {
        add_part(out, "channel");
    }
    std::vector<std::string> tags;
    for (const recorded_run* run : {&a, &b}) {
        for (const record_tag& tag : run->tags) {
            const bool in_key =
                std::find(key.tags.begin(), key.tags.end(), tag.key) != key.tags.end();
            if (!in_key && !same_tag(a, b, tag.key) &&
                std::find(tags.begin(), tags.end(), tag.key) == tags.end()) {
                tags.push_back(tag.key);
            }
        }
    }
    for (const std::string& tag : tags) {
        add_part(out, "tags:" + tag);
    }
    return out;
}

bool read_key(const char* text, pairing_key& key) {
    constexpr const char* TAGS = "tags:";
    key = pairing_key{false, false, false, false, {}};
    const char* p = text;
    while (std::strncmp(p, TAGS, std::strlen(TAGS)) != 0) {
        const char* end = std::strchr(p, ',');
        if (!take_part(end != nullptr ? std::string(p, end) : std::string(p), key)) {
            return false;
        }
        if (end == nullptr) {
            return true;
        }
        p = end + 1;
    }
    for (p += std::strlen(TAGS);; ++p) {
        const char* end = std::strchr(p, ',');
        const std::string name = end != nullptr ? std::string(p, end) : std::string(p);
        if (!is_tag_key(name) ||
            std::find(key.tags.begin(), key.tags.end(), name) != key.tags.end()) {
            return false;
        }
        key.tags.push_back(name);
        if (end == nullptr) {
            return true;
        }
        p = end;
    }
}

} // namespace lorvenk::across_runs
