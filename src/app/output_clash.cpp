#include "app/output_clash.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

file_clash first_clash(const named_file (&files)[NAMED_FILE_SLOTS]) {
    for (int a = 0; a < NAMED_FILE_SLOTS; ++a) {
        for (int b = a + 1; b < NAMED_FILE_SLOTS; ++b) {
            if (files[a].path == nullptr || files[b].path == nullptr ||
                !same_file(files[a].id, files[b].id)) {
                continue;
            }
            // Inputs fill the first INPUT_FILES places and a < b, so testing b alone covers both.
            const bool both_inputs = b < INPUT_FILES;
            if (both_inputs && files[a].id.seekable) {
                continue;
            }
            return {true, NAMED_FILES.options[a], NAMED_FILES.options[b], files[b].path};
        }
    }
    return {false, nullptr, nullptr, nullptr};
}

} // namespace lorvenk::app
