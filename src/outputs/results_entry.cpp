#include "outputs/results_entry.h"

#include "outputs/append_format.h"
#include "outputs/wide_range_block.h"

namespace {

// A word of the command line as the entry's first line holds it: a control byte, DEL and
// the backslash as C escapes, so that a file name can never start a line of its own.
void append_command_word(std::string& out, const char* word) {
    for (const char* p = word; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        switch (byte) {
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        }
        if (byte < 0x20 || byte == 0x7f) {
            append_format(out, "\\%03o", static_cast<unsigned>(byte));
        } else {
            out += *p;
        }
    }
}

} // namespace

std::string format_results_entry(int argc, const char* const* argv, bool active_frames_only,
                                 const measured_bands& bands, const delay_note& delay,
                                 const run_tag* tags, int tag_count) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        append_command_word(out, argv[i]);
        out += ' ';
    }
    out += '\n';
    // The tags as the command line gave them, escaped as its words are.
    if (tag_count > 0) {
        out += "Tags:";
        for (int t = 0; t < tag_count; ++t) {
            out += ' ';
            append_command_word(out, (tags[t].key + '=' + tags[t].value).c_str());
        }
        out += '\n';
    }
    if (delay.given) {
        out += format_delay("Delay compensated: ", delay);
        out += '\n';
    }
    if (delay_drifts(delay)) {
        out += format_drift("Drift followed: ", delay);
        out += '\n';
    }
    out += active_frames_only ? "For Only ACTIVE Frames\n" : "For all Frames\n";
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& r = bands.band[b];
        append_format(
            out,
            "Ener Ratio (Out/In) for critical band %2i (%5.0f Hz - %5.0f Hz) = %+10.6f dB  "
            "(%+7.2f%%)\n",
            r.band, static_cast<double>(r.low_hz), static_cast<double>(r.high_hz), r.gain_db,
            r.change_percent);
    }
    out += format_wide_range_block(bands);
    out += "\n";
    out.append(126, '-');
    out += "\n\n";
    return out;
}
