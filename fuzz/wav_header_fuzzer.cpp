// The WAV header reader on arbitrary bytes as a signal file, at each accepted rate: it must
// never read outside its block and must leave the reader in a usable state.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "readers/sample_reader.h"
#include "readers/wav_header.h"

namespace {

constexpr float RATES[] = {8000.0f, 16000.0f, 32000.0f, 48000.0f};

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;  // fmemopen refuses an empty buffer
    }
    const auto owned = std::make_unique<sample_reader>();
    sample_reader& reader = *owned;
    for (float fs : RATES) {
        std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (file == nullptr) {
            return 0;
        }
        open_sample_reader(reader, file);
        check(prime_sample_reader(reader) == read_status::ok);
        const wav_header header = read_wav_header(reader, fs);
        check(reader.pos <= reader.len);
        if (header.status == wav_status::wav) {
            check(header.rate == static_cast<std::uint32_t>(fs));
            check(reader.pos >= 44 && reader.pos % 2 == 0);
        } else {
            check(reader.pos == 0 && reader.payload_left == UNLIMITED_BYTES);
        }
        std::int16_t items[960];
        std::uint64_t handed_out = 0;
        while (read_items(reader, items, 960) == read_status::ok) {
            handed_out += sizeof items;
        }
        while (read_items(reader, items, 1) == read_status::ok) {
            handed_out += 2;
        }
        check(handed_out <= size);
        std::fclose(file);
    }
    return 0;
}
