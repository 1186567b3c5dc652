#include "outputs/results_entry.h"

#include "outputs/append_format.h"
#include "outputs/wide_range_block.h"
#include "run/shown_name.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

std::string format_results_entry(int argc, const char* const* argv, bool active_frames_only,
                                 const measured_bands& bands, const delay_note& delay,
                                 const run_tag* tags, int tag_count) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
        append_shown_name(out, argv[i]);
        out += ' ';
    }
    out += '\n';
    // The tags as the command line gave them, escaped as its words are; a value that holds a
    // space or a quote is written in double quotes, its own double quotes as \", so that the
    // line reads back as the tags it names.
    if (tag_count > 0) {
        out += "Tags:";
        for (int t = 0; t < tag_count; ++t) {
            out += ' ';
            append_shown_name(out, tags[t].key.c_str());
            out += '=';
            const std::string value = shown_name(tags[t].value.c_str());
            if (value.find_first_of(" \"'") == std::string::npos) {
                out += value;
                continue;
            }
            out += '"';
            for (const char c : value) {
                if (c == '"') {
                    out += '\\';
                }
                out += c;
            }
            out += '"';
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

} // namespace lorvenk::outputs
