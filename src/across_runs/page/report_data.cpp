#include "across_runs/page/report_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "across_runs/figure_text.h"
#include "outputs/append_format.h"
#include "outputs/picture_drawing.h"
#include "outputs/utf8_sequence.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

std::string tags_text(const recorded_run& run) {
    std::string out;
    for (const record_tag& tag : run.tags) {
        out += (out.empty() ? "" : " ") + tag.key.str() + "=" + tag.value;
    }
    return out;
}

// Figures in the order added, as little-endian 32-bit millionths in base64, written into the
// page as they come, with the text of those too large for them by their place.
struct figure_stream {
    whole_output* page;
    std::size_t count = 0; // figures added
    unsigned bits = 0;     // the bytes not yet written, the first highest
    int held = 0;          // how many: at most 2
    std::string exact;     // "place":"text",...

    static constexpr const char* DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    void add(const recorded_figure& f) {
        std::int32_t v = 0;
        if (!figure_millionths(f, v)) {
            std::string text;
            append_figure_text(text, true, f.value, "none", true);
            append_format(exact, exact.empty() ? "\"%zu\":" : ",\"%zu\":", count);
            append_json_text(exact, text);
        }
        const auto u = static_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) {
            add_byte(u >> (8 * k) & 0xFFu);
        }
        if (++count % 65536 == 0) {
            spill_whole_output(*page);
        }
    }

    void add_byte(unsigned byte) {
        bits = bits << 8 | byte;
        if (++held == 3) {
            std::string& out = page->text;
            out += DIGITS[bits >> 18 & 63];
            out += DIGITS[bits >> 12 & 63];
            out += DIGITS[bits >> 6 & 63];
            out += DIGITS[bits & 63];
            bits = 0;
            held = 0;
        }
    }

    // The last bytes, padded with "=".
    void finish() {
        std::string& out = page->text;
        if (held == 0) {
            return;
        }
        const unsigned triple = bits << (8 * (3 - held));
        out += DIGITS[triple >> 18 & 63];
        out += DIGITS[triple >> 12 & 63];
        out += held == 2 ? DIGITS[triple >> 6 & 63] : '=';
        out += '=';
        bits = 0;
        held = 0;
    }

    void append_exact(std::string& out) const { out += "{" + exact + "}"; }
};

// Whether the figure less the difference, as the script works it out, gives the baseline's
// figure as it prints.
bool given_back(const recorded_figure& now, const recorded_figure& difference,
                const recorded_figure& baseline) {
    std::int32_t n = 0;
    std::int32_t d = 0;
    std::int32_t b = 0;
    if (!figure_millionths(now, n) || !figure_millionths(difference, d) ||
        !figure_millionths(baseline, b)) {
        return false;
    }
    const auto plain = [](std::int32_t v) { return v > EXACT && v < PLUS_INFINITY; };
    if (!plain(n) || !plain(d) || !plain(b)) {
        return false;
    }
    return static_cast<std::int64_t>(n) - d == b;
}

} // namespace

bool figure_millionths(const recorded_figure& f, std::int32_t& out) {
    if (!f.exists) {
        out = NONE;
    } else if (std::isnan(f.value)) {
        out = NOT_A_NUMBER;
    } else if (std::isinf(f.value)) {
        out = f.value < 0.0 ? MINUS_INFINITY : PLUS_INFINITY;
    } else if (std::fabs(f.value) < 2000.0 &&
               std::fabs(f.value * 1e6 - std::nearbyint(f.value * 1e6)) < 0.49) {
        // Far from a tie: the nearest whole number is what "%.6f" prints, without printing.
        const double whole = std::nearbyint(f.value * 1e6);
        out = whole == 0.0 && std::signbit(f.value) ? MINUS_ZERO : static_cast<std::int32_t>(whole);
    } else {
        std::string text;
        append_format(text, "%.6f", f.value);
        std::int64_t digits = 0;
        for (const char c : text) {
            if (c >= '0' && c <= '9') {
                digits = digits * 10 + (c - '0');
                if (digits > LARGEST) {
                    out = EXACT;
                    return false;
                }
            }
        }
        const bool minus = text[0] == '-';
        out =
            minus && digits == 0 ? MINUS_ZERO : static_cast<std::int32_t>(minus ? -digits : digits);
    }
    return true;
}

std::string common_folder(const std::vector<recorded_run>& runs, std::string recorded_run::*name) {
    if (runs.empty()) {
        return std::string();
    }
    std::string prefix = runs.front().*name;
    for (const recorded_run& run : runs) {
        const std::string& n = run.*name;
        std::size_t same = 0;
        while (same < prefix.size() && same < n.size() && prefix[same] == n[same]) {
            ++same;
        }
        prefix.resize(same);
    }
    // Whole folders only, and never the whole of a name.
    const std::size_t slash = prefix.rfind('/');
    prefix.resize(slash == std::string::npos ? 0 : slash + 1);
    return prefix;
}

void append_json_text(std::string& out, const std::string& text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int len = utf8_multibyte_length(p);
            if (len > 0 && p + len <= end) {
                out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
                p += len;
                continue;
            }
        }
        if (c == '<' || c == '>' || c == '&') {
            append_format(out, "\\u%04x", static_cast<unsigned>(c));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            append_format(out, "\\\\x%02X", static_cast<unsigned>(c));
        } else {
            out += static_cast<char>(c);
        }
        ++p;
    }
    out += '"';
}

void append_run_data(whole_output& page, const report_input& in, const band_tables& tables,
                     const std::vector<std::size_t>& group_of_run) {
    std::string& out = page.text;
    const std::string reference_folder = common_folder(*in.runs, &recorded_run::reference);
    const std::string processed_folder = common_folder(*in.runs, &recorded_run::processed);
    out += "<script type=\"application/json\" id=\"run-data\">{\"figures\":[";
    for (int f = 0; f < band_figure_count(); ++f) {
        append_format(out, f == 0 ? "\"%s\"" : ",\"%s\"",
                      band_figure_name(static_cast<band_figure>(f)));
    }
    append_format(out, "],\"figure\":%d,\"baseline\":%s,\"grouped\":%s,\"folders\":[",
                  static_cast<int>(in.figure), in.check != nullptr ? "true" : "false",
                  !in.by->empty() ? "true" : "false");
    append_json_text(out, reference_folder);
    out += ",";
    append_json_text(out, processed_folder);
    out += "],\"groups\":[";
    for (std::size_t g = 0; g < in.groups->size(); ++g) {
        const group_name& name = (*in.groups)[g].group->name;
        out += g == 0 ? "" : ",";
        append_json_text(out, name.named ? name.text : "-");
    }
    out += "],\"tables\":[";
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        out += t == 0 ? "{\"name\":" : ",{\"name\":";
        append_json_text(out, band_table_name(*tables.tables[t]));
        out += ",\"bands\":[";
        const std::vector<recorded_band>& bands = tables.tables[t]->bands;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            append_format(out, b == 0 ? "[%d,\"%.9g\",\"%.9g\"" : ",[%d,\"%.9g\",\"%.9g\"",
                          bands[b].band, bands[b].low_hz, bands[b].high_hz);
            if (in.check != nullptr) {
                append_format(out, ",\"%.6f\"", tolerance_of(*in.check->rule, bands[b].band));
            }
            out += "]";
        }
        out += "]}";
    }
    out += "]";
    const std::size_t count = in.runs->size();
    append_format(out, ",\"count\":%zu", count);

    // Which figures any run has: the others are not sent.
    std::vector<int> figures;
    for (int f = 0; f < band_figure_count(); ++f) {
        bool any = false;
        for (std::size_t i = 0; i < count && !any; ++i) {
            for (const recorded_band& band : (*in.runs)[i].bands) {
                any = any || band.figure[f].present;
            }
        }
        if (any || f == static_cast<int>(in.figure)) {
            figures.push_back(f);
        }
    }
    out += ",\"present\":[";
    for (std::size_t f = 0; f < figures.size(); ++f) {
        append_format(out, f == 0 ? "%d" : ",%d", figures[f]);
    }
    out += "],\"t\":[";
    for (std::size_t i = 0; i < count; ++i) {
        append_format(out, i == 0 ? "%zu" : ",%zu", tables.of_run[i]);
    }
    spill_whole_output(page);
    out += "],\"g\":[";
    for (std::size_t i = 0; i < count; ++i) {
        append_format(out, i == 0 ? "%zu" : ",%zu", group_of_run[i]);
    }
    // The names without their common folders, and the tags.
    const auto names = [&](const char* key, const auto& text_of) {
        append_format(out, "],\n\"%s\":[", key);
        for (std::size_t i = 0; i < count; ++i) {
            out += i == 0 ? "" : ",";
            append_json_text(out, text_of((*in.runs)[i]));
            spill_whole_output(page);
        }
    };
    names("r",
          [&](const recorded_run& run) { return run.reference.substr(reference_folder.size()); });
    names("p",
          [&](const recorded_run& run) { return run.processed.substr(processed_folder.size()); });
    names("k", [&](const recorded_run& run) { return tags_text(run); });
    out += "]";

    // Every figure of every band of every run, run by run, band by band.
    out += ",\n\"f\":\"";
    figure_stream stream{&page, 0, 0, 0, std::string()};
    for (const recorded_run& run : *in.runs) {
        for (const recorded_band& band : run.bands) {
            for (const int f : figures) {
                stream.add(band.figure[f]);
            }
        }
    }
    stream.finish();
    out += "\",\"fx\":";
    stream.append_exact(out);

    if (in.check != nullptr) {
        // The pairs' new records are the page's runs.
        std::vector<const checked_pair*> pair_of(count, nullptr);
        for (const checked_pair& pair : in.check->outcome->pairs) {
            pair_of[static_cast<std::size_t>(pair.now - in.runs->data())] = &pair;
        }
        // Per run and band, the difference (none for a run without a pair); the baseline's
        // figure only where the figure less the difference does not give it back.
        out += ",\n\"d\":\"";
        figure_stream differences{&page, 0, 0, 0, std::string()};
        std::string unpaired;
        std::string beyond;
        std::string baseline;
        for (std::size_t i = 0; i < count; ++i) {
            const recorded_run& run = (*in.runs)[i];
            if (pair_of[i] == nullptr) {
                append_format(unpaired, unpaired.empty() ? "%zu" : ",%zu", i);
                for (std::size_t b = 0; b < run.bands.size(); ++b) {
                    differences.add(recorded_figure{true, false, 0.0});
                }
                continue;
            }
            const checked_pair& pair = *pair_of[i];
            for (std::size_t b = 0; b < run.bands.size(); ++b) {
                const band_deviation d = pair_band(pair, b, *in.check->rule);
                const recorded_figure difference{true, d.baseline.exists && d.now.exists,
                                                 d.difference};
                differences.add(difference);
                if (!d.within) {
                    append_format(beyond, beyond.empty() ? "%zu,%zu" : ",%zu,%zu", i, b);
                }
                if (!given_back(d.now, difference, d.baseline)) {
                    append_format(baseline, baseline.empty() ? "\"%zu,%zu\":" : ",\"%zu,%zu\":", i,
                                  b);
                    std::string shown;
                    append_figure_text(shown, d.baseline.exists, d.baseline.value, "none", true);
                    append_json_text(baseline, shown);
                }
            }
        }
        differences.finish();
        out += "\",\"dx\":";
        differences.append_exact(out);
        out += ",\"u\":[" + unpaired + "],\"x\":[" + beyond + "],\n\"w\":{" + baseline + "}";
    }
    out += "}</script>\n";
}

} // namespace lorvenk::across_runs
