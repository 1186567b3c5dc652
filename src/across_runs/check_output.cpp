#include "across_runs/check_output.h"

#include "across_runs/records_input.h"
#include "outputs/append_format.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

std::string figure_text(const recorded_figure& figure) {
    std::string out;
    if (figure.exists) {
        append_format(out, "%.6f", figure.value);
    } else {
        out = "none";
    }
    return out;
}

std::string band_text(const band_deviation& d) {
    std::string out;
    append_format(out, "band %d (%.9g-%.9g Hz)", d.band, d.low_hz, d.high_hz);
    return out;
}

std::string difference_text(const band_deviation& d) {
    std::string out;
    if (d.baseline.exists && d.now.exists) {
        append_format(out, "%+.6f", d.difference);
    } else {
        out = "none";
    }
    return out;
}

std::string deviation_text(const band_deviation& d) {
    return "baseline " + figure_text(d.baseline) + ", now " + figure_text(d.now) + ", difference " +
           difference_text(d);
}

std::string band_table_text(const recorded_run& run) {
    if (run.bands.empty()) {
        return "no bands";
    }
    std::string out = "bands";
    for (const recorded_band& b : run.bands) {
        append_format(out, " %.9g-%.9g", b.low_hz, b.high_hz);
    }
    return out + " Hz";
}

// XML text or attribute value. XML 1.0 has no form at all for most control characters and
// for U+FFFE and U+FFFF: they are written as \xNN and \uFFFE, as the console shows them.
std::string xml_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\'':
            out += "&apos;";
            continue;
        case '\t':
            out += "&#9;";
            continue;
        case '\n':
            out += "&#10;";
            continue;
        case '\r':
            out += "&#13;";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            append_format(out, "\\x%02x", static_cast<unsigned>(c));
        } else if (c == 0xEF && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xBE ? "\\uFFFE" : "\\uFFFF";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string key_text(const recorded_run& run, const pairing_key& key) {
    if (!key.by_tags) {
        return run.reference + " " + run.processed;
    }
    std::string out;
    for (const std::string& tag : key.tags) {
        if (!out.empty()) {
            out += ' ';
        }
        const std::string* value = tag_value(run, tag);
        out += value != nullptr ? tag + "=" + *value : tag;
    }
    return out;
}

std::string format_check_lines(const check_outcome& outcome, const pairing_key& key) {
    std::string out;
    for (const checked_pair& pair : outcome.pairs) {
        const std::string name = shown_text(key_text(*pair.now, key));
        for (const band_deviation& d : pair.beyond) {
            out += name + ", " + band_text(d) + ": " + deviation_text(d) + "\n";
        }
    }
    for (const recorded_run* run : outcome.only_baseline) {
        out += "Only in the baseline: " + shown_text(key_text(*run, key)) + ", " +
               band_table_text(*run) + "\n";
    }
    for (const recorded_run* run : outcome.only_now) {
        out += "Only in the new records: " + shown_text(key_text(*run, key)) + ", " +
               band_table_text(*run) + "\n";
    }
    append_format(out,
                  "Pairs: %zu, bands beyond the tolerance: %d, only in the baseline: %zu, only "
                  "in the new records: %zu\n",
                  outcome.pairs.size(), outcome.bands_beyond, outcome.only_baseline.size(),
                  outcome.only_now.size());
    return out;
}

std::string format_check_junit(const check_outcome& outcome, const pairing_key& key,
                               const junit_context& context) {
    const std::size_t one_sided = outcome.only_baseline.size() + outcome.only_now.size();
    const std::size_t tests = outcome.pairs.size() + one_sided;
    std::size_t failures = context.allow_missing ? 0 : one_sided;
    for (const checked_pair& pair : outcome.pairs) {
        failures += pair.beyond.empty() ? 0 : 1;
    }
    const std::size_t skipped = context.allow_missing ? one_sided : 0;
    const char* figure = band_figure_name(context.figure);
    const std::string suite = xml_text(std::string("lorvenk check ") + context.baseline_path);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    append_format(out,
                  "<testsuites name=\"lorvenk check\" tests=\"%zu\" failures=\"%zu\" "
                  "errors=\"0\" skipped=\"%zu\" time=\"0\">\n",
                  tests, failures, skipped);
    out += "  <testsuite name=\"" + suite + "\"";
    append_format(out, " tests=\"%zu\" failures=\"%zu\" errors=\"0\" skipped=\"%zu\" time=\"0\"",
                  tests, failures, skipped);
    out += std::string(" timestamp=\"") + context.timestamp + "\" hostname=\"" +
           xml_text(context.hostname) + "\">\n";
    out += "    <properties>\n";
    out +=
        "      <property name=\"baseline\" value=\"" + xml_text(context.baseline_path) + "\"/>\n";
    out += std::string("      <property name=\"figure\" value=\"") + figure + "\"/>\n";
    out += "      <property name=\"tolerance\" value=\"" + xml_text(context.tolerance) + "\"/>\n";
    out += "    </properties>\n";
    const std::string classname = std::string("lorvenk.check.") + figure;
    const auto testcase = [&](const recorded_run& run) {
        return "    <testcase name=\"" + xml_text(key_text(run, key)) + "\" classname=\"" +
               classname + "\" time=\"0\"";
    };
    for (const checked_pair& pair : outcome.pairs) {
        out += testcase(*pair.now);
        if (pair.beyond.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        for (const band_deviation& d : pair.beyond) {
            std::string message = band_text(d) + ": difference " + difference_text(d);
            append_format(message, " beyond %.6f", d.tolerance);
            out += "      <failure message=\"" + xml_text(message) +
                   "\" type=\"beyond tolerance\">" + xml_text(deviation_text(d)) + "</failure>\n";
        }
        out += "    </testcase>\n";
    }
    const auto one_side = [&](const recorded_run* run, const char* where) {
        out += testcase(*run) + ">\n";
        const std::string message =
            std::string(where) + ": " + band_table_text(*run) + ", " + record_place(*run);
        if (context.allow_missing) {
            out += "      <skipped message=\"" + xml_text(message) + "\"/>\n";
        } else {
            out += "      <failure message=\"" + xml_text(message) + "\" type=\"missing\"/>\n";
        }
        out += "    </testcase>\n";
    };
    for (const recorded_run* run : outcome.only_baseline) {
        one_side(run, "only in the baseline");
    }
    for (const recorded_run* run : outcome.only_now) {
        one_side(run, "only in the new records");
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

} // namespace lorvenk::across_runs
