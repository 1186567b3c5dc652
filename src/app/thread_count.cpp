#include "app/thread_count.h"

#include "lorvenk/lorvenk.h"
#include "run/shared_options.h"
#include "run/whole_number.h"

using namespace lorvenk::run;

namespace lorvenk::app {

bool read_thread_count(const char* text, int& threads) {
    std::int64_t value = 0;
    if (text == nullptr || !read_whole_number(text, LORVENK_MAX_THREADS, value) ||
        check_threads(value, false).kind != fault::none) {
        return false;
    }
    threads = static_cast<int>(value);
    return true;
}

} // namespace lorvenk::app
