#include "across_runs/check_output.h"

#include <cstring>

#include "across_runs/figure_text.h"
#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"
#include "across_runs/records_options.h"
#include "outputs/append_format.h"
#include "outputs/json_record.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

std::string figure_text(const recorded_figure& figure) {
    std::string out;
    append_figure_text(out, figure.exists, figure.value, "none");
    return out;
}

std::string band_text(int band, double low_hz, double high_hz) {
    std::string out;
    append_format(out, "band %d (%.9g-%.9g Hz)", band, low_hz, high_hz);
    return out;
}

std::string band_text(const band_deviation& d) {
    return band_text(d.band, d.low_hz, d.high_hz);
}

std::string difference_text(const band_deviation& d) {
    std::string out;
    if (d.baseline.exists && d.now.exists) {
        append_figure_text(out, true, d.difference, "none", true);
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

// The opening of a JUnit file up to its properties, with the counts of its one testsuite.
std::string junit_head(std::size_t tests, std::size_t failures, std::size_t skipped,
                       const junit_context& context) {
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
    return out;
}

constexpr const char* JUNIT_TAIL = "  </testsuite>\n</testsuites>\n";

// The opening of a testcase, its name and classname already written as XML.
void append_testcase_head(std::string& out, const std::string& classname_xml,
                          const std::string& name_xml) {
    out += "    <testcase name=\"";
    out += name_xml;
    out += "\" classname=\"";
    out += classname_xml;
    out += "\" time=\"0\"";
}

std::string testcase_head(const std::string& classname, const std::string& name) {
    std::string out;
    append_testcase_head(out, xml_text(classname), xml_text(name));
    return out;
}

// A testcase holding one failure, or none, its name and classname already written as XML.
void append_xml_testcase(std::string& out, const std::string& classname_xml,
                         const std::string& name_xml, bool failed, const std::string& message,
                         const char* type, const std::string& detail) {
    append_testcase_head(out, classname_xml, name_xml);
    if (!failed) {
        out += "/>\n";
        return;
    }
    out += ">\n      <failure message=\"" + xml_text(message) + "\" type=\"" + type + "\"";
    out += detail.empty() ? "/>\n" : ">" + xml_text(detail) + "</failure>\n";
    out += "    </testcase>\n";
}

// A testcase holding one failure, or none.
void append_testcase(std::string& out, const std::string& classname, const std::string& name,
                     bool failed, const std::string& message, const char* type,
                     const std::string& detail) {
    append_xml_testcase(out, xml_text(classname), xml_text(name), failed, message, type, detail);
}

// The names of the bands of one pair after another as XML: a band table like the last one's
// is not written again.
struct band_names {
    std::vector<band_deviation> bands; // the edges they were written for
    std::vector<std::string> xml;
};

const std::string& band_name_xml(band_names& names, std::size_t at, const band_deviation& d) {
    if (at >= names.bands.size()) {
        names.bands.resize(at + 1);
        names.xml.resize(at + 1);
    } else {
        const band_deviation& was = names.bands[at];
        if (was.band == d.band && std::memcmp(&was.low_hz, &d.low_hz, sizeof d.low_hz) == 0 &&
            std::memcmp(&was.high_hz, &d.high_hz, sizeof d.high_hz) == 0 &&
            !names.xml[at].empty()) {
            return names.xml[at];
        }
    }
    names.bands[at] = d;
    names.xml[at] = xml_text(band_text(d));
    return names.xml[at];
}

std::size_t one_sided_count(const check_outcome& outcome) {
    return outcome.only_baseline.size() + outcome.only_now.size();
}

// The testcases of the records on one side only: failed, or skipped where that is allowed.
void append_one_sided(whole_output& out, const check_outcome& outcome, const pairing_key& key,
                      const junit_context& context) {
    const auto one_side = [&](const recorded_run* run, const char* where) {
        out.text += testcase_head(key_text(*run, key), where) + ">\n";
        const std::string message =
            std::string(where) + ": " + band_table_text(*run) + ", " + record_place(*run);
        if (context.allow_missing) {
            out.text += "      <skipped message=\"" + xml_text(message) + "\"/>\n";
        } else {
            out.text += "      <failure message=\"" + xml_text(message) + "\" type=\"missing\"/>\n";
        }
        out.text += "    </testcase>\n";
        spill_whole_output(out);
    };
    for (const recorded_run* run : outcome.only_baseline) {
        one_side(run, "only in the baseline");
    }
    for (const recorded_run* run : outcome.only_now) {
        one_side(run, "only in the new records");
    }
}

// The one testcase of records that could not be paired.
std::string ambiguous_junit(const check_outcome& outcome, const junit_context& context) {
    std::string out = junit_head(1, 1, 0, context);
    append_testcase(out, "lorvenk check", "pairing", true, outcome.ambiguity.message,
                    "ambiguous key", std::string());
    out += JUNIT_TAIL;
    return out;
}

std::string one_sided_lines(const check_outcome& outcome, const pairing_key& key) {
    std::string out;
    for (const recorded_run* run : outcome.only_baseline) {
        out += "Only in the baseline: " + shown_text(key_text(*run, key)) + ", " +
               band_table_text(*run) + "\n";
    }
    for (const recorded_run* run : outcome.only_now) {
        out += "Only in the new records: " + shown_text(key_text(*run, key)) + ", " +
               band_table_text(*run) + "\n";
    }
    return out;
}

std::string group_name_text(const group_name& name) {
    return name.named ? name.text : std::string("-");
}

std::string mean_text(const band_mean_difference& m) {
    std::string out = "n " + std::to_string(m.n) + ", mean difference ";
    append_figure_text(out, m.has_mean, m.mean_difference, "-", true);
    out += ", 95 % interval ";
    if (m.has_interval) {
        out += '[';
        append_figure_text(out, true, m.ci_low, "-", true);
        out += ", ";
        append_figure_text(out, true, m.ci_high, "-", true);
        out += ']';
    } else {
        out += '-';
    }
    append_format(out, ", tolerance %.6f", m.tolerance);
    if (m.one_sided > 0) {
        append_format(out, ", %d %s with the figure on one side only", m.one_sided,
                      m.one_sided == 1 ? "pair" : "pairs");
    }
    return out;
}

} // namespace

std::string format_check_lines(const check_outcome& outcome, const pairing_key& key) {
    std::string out;
    for (const checked_pair& pair : outcome.pairs) {
        const std::string name = shown_text(key_text(*pair.now, key));
        for (const band_deviation& d : pair.beyond) {
            out += name + ", " + band_text(d) + ": " + deviation_text(d) + "\n";
        }
    }
    out += one_sided_lines(outcome, key);
    append_format(out,
                  "Pairs: %zu, bands beyond the tolerance: %d, only in the baseline: %zu, only "
                  "in the new records: %zu\n",
                  outcome.pairs.size(), outcome.bands_beyond, outcome.only_baseline.size(),
                  outcome.only_now.size());
    return out;
}

std::string format_group_lines(const std::vector<group_difference>& groups,
                               const check_outcome& outcome, const pairing_key& key) {
    std::string out;
    for (const group_difference& g : groups) {
        const std::string name = shown_text(group_name_text(g.group.name));
        for (const band_mean_difference& m : g.bands) {
            out += name + ", " + band_text(m.band, m.low_hz, m.high_hz) + ": " + mean_text(m) +
                   (m.passed ? ", pass\n" : ", fail\n");
        }
    }
    out += one_sided_lines(outcome, key);
    append_format(out,
                  "Groups: %zu, bands beyond the tolerance: %d, pairs: %zu, only in the baseline: "
                  "%zu, only in the new records: %zu\n",
                  groups.size(), failed_bands(groups), outcome.pairs.size(),
                  outcome.only_baseline.size(), outcome.only_now.size());
    return out;
}

std::string format_group_json(const std::vector<group_difference>& groups) {
    std::string out;
    for (const group_difference& g : groups) {
        for (const band_mean_difference& m : g.bands) {
            out += "{\"group\":";
            if (g.group.name.named) {
                append_json_string(out, g.group.name.text.c_str());
            } else {
                out += "null";
            }
            append_format(out, ",\"band\":%d,\"low_hz\":%.9g,\"high_hz\":%.9g,\"figure\":\"%s\"",
                          m.band, m.low_hz, m.high_hz, band_figure_name(m.figure));
            append_format(out, ",\"n\":%d,\"mean_difference\":", m.n);
            append_json_figure(out, m.has_mean, m.mean_difference);
            out += ",\"ci_low\":";
            append_json_figure(out, m.has_interval, m.ci_low);
            out += ",\"ci_high\":";
            append_json_figure(out, m.has_interval, m.ci_high);
            append_format(out, ",\"tolerance\":%.6f,\"passed\":%s}\n", m.tolerance,
                          m.passed ? "true" : "false");
        }
    }
    return out;
}

void write_check_junit(whole_output& out, const check_outcome& outcome, const check_rule& rule,
                       const junit_context& context) {
    const pairing_key& key = rule.key;
    if (outcome.ambiguous) {
        out.text += ambiguous_junit(outcome, context);
        return;
    }
    const std::size_t one_sided = one_sided_count(outcome);
    std::size_t tests = one_sided;
    for (const checked_pair& pair : outcome.pairs) {
        tests += pair_band_count(pair);
    }
    const std::size_t failures =
        static_cast<std::size_t>(outcome.bands_beyond) + (context.allow_missing ? 0 : one_sided);
    out.text += junit_head(tests, failures, context.allow_missing ? one_sided : 0, context);
    band_names names;
    for (const checked_pair& pair : outcome.pairs) {
        const std::string classname = xml_text(key_text(*pair.now, key));
        for (std::size_t b = 0; b < pair_band_count(pair); ++b) {
            const band_deviation d = pair_band(pair, b, rule);
            const std::string& name = band_name_xml(names, b, d);
            if (d.within) { // a testcase that passed shows neither message nor figures
                append_testcase_head(out.text, classname, name);
                out.text += "/>\n";
                continue;
            }
            std::string message = "difference " + difference_text(d);
            append_format(message, " beyond the tolerance %.6f", d.tolerance);
            append_xml_testcase(out.text, classname, name, true, message, "beyond tolerance",
                                deviation_text(d));
        }
        spill_whole_output(out);
    }
    append_one_sided(out, outcome, key, context);
    out.text += JUNIT_TAIL;
}

void write_group_junit(whole_output& out, const std::vector<group_difference>& groups,
                       const check_outcome& outcome, const pairing_key& key,
                       const junit_context& context) {
    if (outcome.ambiguous) {
        out.text += ambiguous_junit(outcome, context);
        return;
    }
    const std::size_t one_sided = one_sided_count(outcome);
    std::size_t tests = one_sided;
    for (const group_difference& g : groups) {
        tests += g.bands.size();
    }
    const std::size_t failures =
        static_cast<std::size_t>(failed_bands(groups)) + (context.allow_missing ? 0 : one_sided);
    out.text += junit_head(tests, failures, context.allow_missing ? one_sided : 0, context);
    for (const group_difference& g : groups) {
        const std::string classname = group_name_text(g.group.name);
        for (const band_mean_difference& m : g.bands) {
            std::string message;
            if (m.one_sided > 0) {
                append_format(message, "%d of the pairs with the figure on one side only",
                              m.one_sided);
            } else if (!m.has_mean) {
                message = m.n == 0 ? "no pair with the figure on both sides"
                                   : "differences of infinities of both signs";
            } else {
                message = "mean difference ";
                append_figure_text(message, true, m.mean_difference, "-", true);
                append_format(message, " beyond the tolerance %.6f", m.tolerance);
            }
            append_testcase(out.text, classname, band_text(m.band, m.low_hz, m.high_hz), !m.passed,
                            message, "beyond tolerance", mean_text(m));
        }
        spill_whole_output(out);
    }
    append_one_sided(out, outcome, key, context);
    out.text += JUNIT_TAIL;
}

} // namespace lorvenk::across_runs
