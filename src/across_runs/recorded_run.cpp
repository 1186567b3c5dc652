#include "across_runs/recorded_run.h"

#include <cstring>

namespace lorvenk::across_runs {

namespace {

struct figure_names {
    const char* name[MAX_BAND_FIGURES];
    int count;
};

// The compared band fields of the table, the default first.
figure_names find_figure_names() {
    figure_names out{};
    const outputs::record_field_list fields = outputs::band_record_fields();
    for (const outputs::compared_figure role :
         {outputs::compared_figure::default_figure, outputs::compared_figure::yes}) {
        for (int i = 0; i < fields.count; ++i) {
            if (fields.fields[i].compared == role) {
                out.name[out.count++] = fields.fields[i].name;
            }
        }
    }
    return out;
}

const figure_names& names() {
    static const figure_names found = find_figure_names();
    return found;
}

} // namespace

int band_figure_count() {
    return names().count;
}

const char* band_figure_name(band_figure figure) {
    return names().name[static_cast<int>(figure)];
}

bool band_figure_named(const char* name, band_figure& figure) {
    for (int f = 0; f < names().count; ++f) {
        if (std::strcmp(name, names().name[f]) == 0) {
            figure = static_cast<band_figure>(f);
            return true;
        }
    }
    return false;
}

std::string band_figure_choices(bool default_said) {
    std::string out;
    const int count = names().count;
    for (int f = 0; f < count; ++f) {
        out += f == 0 ? "" : f == count - 1 ? " or " : ", ";
        out += names().name[f];
        out += f == 0 && default_said ? " (the default)" : "";
    }
    return out;
}

const std::string* tag_value(const recorded_run& run, const std::string& key) {
    for (const record_tag& tag : run.tags) {
        if (tag.key == key) {
            return &tag.value;
        }
    }
    return nullptr;
}

bool same_band_table(const recorded_run& a, const recorded_run& b) {
    if (a.bands.size() != b.bands.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const recorded_band& x = a.bands[i];
        const recorded_band& y = b.bands[i];
        if (x.band != y.band || x.low_hz != y.low_hz || x.high_hz != y.high_hz) {
            return false;
        }
    }
    return true;
}

} // namespace lorvenk::across_runs
