#pragma once

#include <filesystem>
#include <vector>

// The tests' own writer, for formats sox cannot write: libsndfile, from 16-bit samples. A
// float format gets x / 32768, exactly; an integer one the samples themselves. `format` is
// libsndfile's (SF_FORMAT_WAV | SF_FORMAT_PCM_16, say).
void write_with_sndfile(const std::filesystem::path& path, int format, int rate, int channels,
                        const std::vector<short>& interleaved);
