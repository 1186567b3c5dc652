#include "across_runs/record_reader.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace lorvenk::across_runs {

namespace {

using json = nlohmann::ordered_json;

// A text field: a 0 byte in it could not have come from a command line.
bool read_text(const json& value, std::string& out) {
    if (!value.is_string()) {
        return false;
    }
    out = value.get<std::string>();
    return out.find('\0') == std::string::npos;
}

bool read_edge(const json& band, const char* name, double& out) {
    const auto field = band.find(name);
    if (field == band.end() || !field->is_number()) {
        return false;
    }
    out = field->get<double>();
    return true;
}

// A figure is a number, null where it does not exist, or "-inf" (JSON has no infinity) for a
// band the processed signal left silent; `required` figures must be there.
bool read_figure(const json& band, const char* name, bool required, recorded_figure& out) {
    out = recorded_figure{false, false, 0.0};
    const auto field = band.find(name);
    if (field == band.end()) {
        return !required;
    }
    out.present = true;
    if (field->is_null()) {
        return true;
    }
    if (field->is_string() && field->get_ref<const std::string&>() == "-inf") {
        out.exists = true;
        out.value = -HUGE_VAL;
        return true;
    }
    if (!field->is_number()) {
        return false;
    }
    out.exists = true;
    out.value = field->get<double>();
    return true;
}

bool read_band(const json& item, int position, recorded_band& out, std::string& reason) {
    const std::string which = "band " + std::to_string(position) + " of \"bands\"";
    if (!item.is_object()) {
        reason = which + " is not an object";
        return false;
    }
    const auto number = item.find("band");
    if (number == item.end() || !number->is_number_integer() || number->get<long long>() < 0 ||
        number->get<long long>() > 1000000) {
        reason = which + " has no band number";
        return false;
    }
    out.band = static_cast<int>(number->get<long long>());
    if (!read_edge(item, "low_hz", out.low_hz) || !read_edge(item, "high_hz", out.high_hz)) {
        reason = which + " has no edges in \"low_hz\" and \"high_hz\"";
        return false;
    }
    for (int f = 0; f < band_figure_count(); ++f) {
        const char* name = band_figure_name(static_cast<band_figure>(f));
        if (!read_figure(item, name, f == 0, out.figure[f])) {
            reason = which + (f == 0 ? " has no \"" : " has a \"") + name +
                     (f == 0 ? "\"" : "\" that is not a number");
            return false;
        }
    }
    return true;
}

bool read_tags(const json& record, recorded_run& run, std::string& reason) {
    const auto tags = record.find("tags");
    if (tags == record.end() || tags->is_null()) {
        return true;
    }
    if (!tags->is_object()) {
        reason = "\"tags\" is not an object";
        return false;
    }
    for (auto it = tags->begin(); it != tags->end(); ++it) {
        record_tag tag{it.key(), std::string()};
        if (!read_text(it.value(), tag.value) || tag.key.find('\0') != std::string::npos) {
            reason = "tag \"" + it.key() + "\" is not text";
            return false;
        }
        run.tags.push_back(std::move(tag));
    }
    return true;
}

// An optional text field: absent or null leaves `out` empty.
bool read_optional_text(const json& record, const char* name, std::string& out) {
    const auto field = record.find(name);
    return field == record.end() || field->is_null() || read_text(*field, out);
}

// The channel (absent or null: none named) and the rate (absent or null: unknown).
bool read_channel_and_rate(const json& record, recorded_run& run, std::string& reason) {
    run.channel = 0;
    run.fs = 0.0;
    const auto channel = record.find("channel");
    if (channel != record.end() && !channel->is_null()) {
        if (!channel->is_number_integer() || channel->get<long long>() < 1 ||
            channel->get<long long>() > 1000000) {
            reason = "\"channel\" is not a channel number";
            return false;
        }
        run.channel = static_cast<int>(channel->get<long long>());
    }
    const auto fs = record.find("fs");
    if (fs != record.end() && !fs->is_null()) {
        if (!fs->is_number() || !(fs->get<double>() > 0.0)) {
            reason = "\"fs\" is not a rate";
            return false;
        }
        run.fs = fs->get<double>();
    }
    return true;
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

} // namespace

bool parse_record(const std::string& line, recorded_run& run, std::string& reason) {
    json record;
    try {
        record = json::parse(line);
    } catch (const json::parse_error& e) {
        reason = "not JSON (at byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const json::exception&) { // a number beyond the range of a double
        reason = "not JSON (a number out of range)";
        return false;
    }
    if (!record.is_object()) {
        reason = "not a JSON object";
        return false;
    }
    for (const char* name : {"reference", "processed"}) {
        const auto field = record.find(name);
        if (field == record.end() ||
            !read_text(*field, name[0] == 'r' ? run.reference : run.processed)) {
            reason = std::string("no file name in \"") + name + "\"";
            return false;
        }
    }
    if (!read_optional_text(record, "tool", run.tool) ||
        !read_optional_text(record, "version", run.version)) {
        reason = "\"tool\" or \"version\" is not text";
        return false;
    }
    if (!read_optional_text(record, "band_preset", run.band_preset)) {
        reason = "\"band_preset\" is not text";
        return false;
    }
    if (!read_channel_and_rate(record, run, reason)) {
        return false;
    }
    if (!read_tags(record, run, reason)) {
        return false;
    }
    const auto bands = record.find("bands");
    if (bands == record.end() || !bands->is_array()) {
        reason = "no \"bands\" list";
        return false;
    }
    run.bands.resize(bands->size());
    for (std::size_t b = 0; b < bands->size(); ++b) {
        if (!read_band((*bands)[b], static_cast<int>(b), run.bands[b], reason)) {
            return false;
        }
    }
    return true;
}

records_outcome read_records(std::FILE* file, const std::string& source,
                             std::vector<recorded_run>& runs) {
    std::string line;
    long number = 0;
    bool at_end = false;
    while (!at_end) {
        line.clear();
        int c = 0;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        at_end = c == EOF;
        if (at_end && std::ferror(file)) {
            return records_outcome{records_read::read_error, number + 1, std::string()};
        }
        if (at_end && line.empty()) {
            break;
        }
        ++number;
        if (is_blank(line)) {
            continue;
        }
        recorded_run run{};
        run.source = source;
        run.line = number;
        std::string reason;
        if (!parse_record(line, run, reason)) {
            return records_outcome{records_read::malformed, number, reason};
        }
        runs.push_back(std::move(run));
    }
    return records_outcome{records_read::complete, 0, std::string()};
}

} // namespace lorvenk::across_runs
