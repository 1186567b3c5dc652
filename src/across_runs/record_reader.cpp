#include "across_runs/record_reader.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "across_runs/record_scan.h"
#include "readers/read_retry.h"

using lorvenk::readers::read_stream;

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
    double low_hz = 0.0;
    double high_hz = 0.0;
    if (!read_edge(item, "low_hz", low_hz) || !read_edge(item, "high_hz", high_hz)) {
        reason = which + " has no edges in \"low_hz\" and \"high_hz\"";
        return false;
    }
    out.low_hz = low_hz;
    out.high_hz = high_hz;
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
bool read_optional_text(const json& record, const char* name, shared_text& out) {
    const auto field = record.find(name);
    if (field == record.end() || field->is_null()) {
        return true;
    }
    std::string text;
    if (!read_text(*field, text)) {
        return false;
    }
    out = shared_text(text);
    return true;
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

} // namespace

// Every field read here is read by scan_record (record_scan.cpp) too, to the same value.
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

namespace {

// Records are read in batches of whole lines of about this size, each split among threads.
constexpr std::size_t BATCH_BYTES = 8 << 20;
// A part of a batch worth a thread of its own.
constexpr std::size_t MIN_PART_BYTES = 256 << 10;
// Past this many threads, reading the records costs more than parsing them.
constexpr int MAX_READING_THREADS = 16;

// The lines of a stream, read a batch at a time.
struct line_source {
    std::FILE* file;
    std::vector<char> buffer;
    std::size_t start = 0; // the first byte not yet handed out
    std::size_t len = 0;   // bytes in the buffer
    bool at_end = false;   // the stream gave its last byte, or failed
    bool failed = false;
};

// Moves what is left to the front and reads a batch's worth after it.
void read_more(line_source& in) {
    const std::size_t kept = in.len - in.start;
    if (in.start > 0) {
        std::memmove(in.buffer.data(), in.buffer.data() + in.start, kept);
    }
    in.start = 0;
    in.len = kept;
    if (in.buffer.size() - kept < BATCH_BYTES) {
        // Room for the line left over besides a batch, at once: growing by doubling would
        // hold twice a batch for the sake of a line.
        if (in.buffer.capacity() < kept + BATCH_BYTES) {
            in.buffer.reserve(kept + BATCH_BYTES + BATCH_BYTES / 16);
        }
        in.buffer.resize(kept + BATCH_BYTES);
    }
    bool failed = false;
    const std::size_t want = in.buffer.size() - kept;
    const std::size_t got = read_stream(in.file, in.buffer.data() + kept, want, failed);
    in.len += got;
    if (got < want) {
        in.at_end = true;
        in.failed = failed;
    }
}

// The next whole lines, with their newlines; the last line of the stream need not end with
// one, but a line that a failed read cut short is not handed out. False once no line is left;
// `in.failed` then tells whether the stream failed.
bool next_batch(line_source& in, std::string_view& batch) {
    for (;;) {
        const char* from = in.buffer.data() + in.start;
        const std::size_t left = in.len - in.start;
        if (in.at_end && !in.failed) {
            batch = std::string_view(from, left);
            in.start = in.len;
            return left > 0;
        }
        if (in.at_end || left >= BATCH_BYTES) {
            const void* last = left > 0 ? memrchr(from, '\n', left) : nullptr;
            if (last != nullptr) {
                const auto whole =
                    static_cast<std::size_t>(static_cast<const char*>(last) - from) + 1;
                batch = std::string_view(from, whole);
                in.start += whole;
                return true;
            }
            if (in.at_end) {
                return false;
            }
        }
        read_more(in);
    }
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The records of some whole lines, each with its line counted from the part's first.
struct record_part {
    std::string_view text;
    shared_text source;
    std::vector<recorded_run> runs;
    long lines = 0;
    long malformed_line = 0; // from 1 in the part; 0: every line was a record or blank
    std::string reason;
};

void read_part(record_part& part) {
    const char* at = part.text.data();
    const char* const end = at + part.text.size();
    while (at < end) {
        const auto* newline =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* line_end = newline != nullptr ? newline : end;
        const std::string_view line(at, static_cast<std::size_t>(line_end - at));
        at = newline != nullptr ? newline + 1 : end;
        ++part.lines;
        if (is_blank(line)) {
            continue;
        }
        recorded_run& run = part.runs.emplace_back();
        if (!scan_record(line, run)) {
            // Anything but a plain record goes through the full parser, which also tells
            // what is wrong with a line that is not a record.
            run = recorded_run{};
            if (!parse_record(std::string(line), run, part.reason)) {
                part.runs.pop_back();
                part.malformed_line = part.lines;
                return;
            }
        }
        run.source = part.source;
        run.line = part.lines;
    }
}

int reading_threads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cpus = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return cpus < 1 ? 1 : (cpus > MAX_READING_THREADS ? MAX_READING_THREADS : cpus);
}

// Splits a batch into parts of whole lines and reads them at once, the first in this thread.
void read_parts(std::string_view batch, const std::string& source,
                std::vector<record_part>& parts) {
    const std::size_t wanted = batch.size() / MIN_PART_BYTES + 1;
    static const int threads = reading_threads();
    const std::size_t count =
        wanted < static_cast<std::size_t>(threads) ? wanted : static_cast<std::size_t>(threads);
    parts.assign(count, record_part{});
    const shared_text kept_source(source);
    std::size_t from = 0;
    for (std::size_t p = 0; p < count; ++p) {
        std::size_t to = batch.size();
        if (p + 1 < count) {
            const std::size_t middle = std::max(from, batch.size() * (p + 1) / count);
            const std::size_t newline = batch.find('\n', middle);
            to = newline == std::string_view::npos ? batch.size() : newline + 1;
        }
        parts[p].text = batch.substr(from, to - from);
        parts[p].source = kept_source;
        from = to;
    }
    // The helpers take no signal: the process hears them in its main thread, as before.
    sigset_t all;
    sigset_t earlier;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &earlier);
    std::vector<std::thread> helpers;
    std::vector<bool> helped(count, false);
    for (std::size_t p = 1; p < count; ++p) {
        try {
            helpers.emplace_back(read_part, std::ref(parts[p]));
            helped[p] = true;
        } catch (const std::system_error&) {
            break; // the parts left are read here
        }
    }
    pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
    read_part(parts[0]);
    for (std::size_t p = 1; p < count; ++p) {
        if (!helped[p]) {
            read_part(parts[p]);
        }
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

} // namespace

records_outcome read_records(std::FILE* file, const std::string& source,
                             std::vector<recorded_run>& runs) {
    line_source in{file, std::vector<char>()};
    long number = 0;
    std::string_view batch;
    std::vector<record_part> parts;
    struct stat st {};
    const bool sized = ::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    bool reserved = false;
    while (next_batch(in, batch)) {
        read_parts(batch, source, parts);
        if (!reserved && sized) { // room for the file's records, as many as the first batch's
            reserved = true;
            std::size_t count = 0;
            for (const record_part& part : parts) {
                count += part.runs.size();
            }
            const double estimate = static_cast<double>(count) * static_cast<double>(st.st_size) /
                                    static_cast<double>(batch.size()) * 1.02;
            runs.reserve(runs.size() + static_cast<std::size_t>(estimate) + 1);
        }
        for (record_part& part : parts) {
            for (recorded_run& run : part.runs) {
                run.line += number;
                runs.push_back(std::move(run));
            }
            if (part.malformed_line > 0) {
                return records_outcome{records_read::malformed, number + part.malformed_line,
                                       part.reason};
            }
            number += part.lines;
        }
    }
    if (in.failed) {
        return records_outcome{records_read::read_error, number + 1, std::string()};
    }
    return records_outcome{records_read::complete, 0, std::string()};
}

} // namespace lorvenk::across_runs
