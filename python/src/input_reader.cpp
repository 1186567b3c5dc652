#include "input_reader.h"

#include <cstring>

bool open_input(input_reader& in, const module_input& input) {
    if (input.items != nullptr) {
        in.items = static_cast<const unsigned char*>(input.items);
        in.items_left = input.count;
        return true;
    }
    in.items = nullptr;
    in.items_left = 0;
    in.file.reset(std::fopen(input.path.c_str(), "rb"));
    if (!in.file) {
        return false;
    }
    in.reader = std::make_unique<sample_reader>();
    open_sample_reader(*in.reader, in.file.get());
    return true;
}

bool is_file_input(const input_reader& in) { return in.reader != nullptr; }

read_status take_items(input_reader& in, std::int16_t* out, std::size_t count) {
    if (is_file_input(in)) {
        return read_items(*in.reader, out, count);
    }
    if (in.items_left < count) {
        return read_status::end;
    }
    // A numpy view may start at any byte: copy rather than read through a cast pointer.
    std::memcpy(out, in.items, count * sizeof(std::int16_t));
    in.items += count * sizeof(std::int16_t);
    in.items_left -= count;
    return read_status::ok;
}
