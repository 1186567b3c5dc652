#include "analysis/simd_path.h"

#include <cstdlib>
#include <cstring>

namespace lorvenk::analysis {

bool simd_path_available(simd_path path) {
    switch (path) {
    case simd_path::portable:
        return true;
    case simd_path::avx2:
#if defined(__x86_64__) && defined(__GNUC__)
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }
    return false;
}

simd_path chosen_simd_path() {
    const char* force = std::getenv("LORVENK_FORCE_PORTABLE");
    // Just the exact string "1" forces the portable path.
    if (force != nullptr && std::strcmp(force, "1") == 0) {
        return simd_path::portable;
    }
    return simd_path_available(simd_path::avx2) ? simd_path::avx2 : simd_path::portable;
}

} // namespace lorvenk::analysis
