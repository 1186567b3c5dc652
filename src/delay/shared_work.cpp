#include "delay/shared_work.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "delay/kiss_plan.h"

namespace lorvenk::delay {

namespace {

struct shared_items {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    std::mutex lock;
    std::exception_ptr failure; // the first, under the lock
};

void take_items(shared_items& items, int worker,
                const std::function<void(std::size_t, int)>& task) {
    const plan_shelf_scope shelf;
    try {
        for (std::size_t item = items.next.fetch_add(1); item < items.count;
             item = items.next.fetch_add(1)) {
            task(item, worker);
        }
    } catch (...) {
        const std::lock_guard<std::mutex> hold(items.lock);
        if (!items.failure) {
            items.failure = std::current_exception();
        }
        items.next.store(items.count); // no thread takes another
    }
}

// Starts up to `count` threads taking items, numbered from `first_worker`.
void start_helpers(std::vector<std::thread>& started, std::size_t count, shared_items& items,
                   int first_worker, const std::function<void(std::size_t, int)>& task) {
    try {
        started.reserve(count);
        for (std::size_t w = 0; w < count; ++w) {
            started.emplace_back(take_items, std::ref(items), first_worker + static_cast<int>(w),
                                 std::cref(task));
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked: those started share the items.
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

bool share_work_beside(std::size_t count, int helpers,
                       const std::function<void(std::size_t item, int worker)>& task,
                       const std::function<void()>& beside) {
    shared_items items;
    items.count = count;
    std::vector<std::thread> started;
    start_helpers(started, helpers > 0 ? static_cast<std::size_t>(helpers) : 0, items, 0, task);
    if (started.empty()) {
        return false;
    }
    beside();
    for (std::thread& t : started) {
        t.join();
    }
    if (items.failure) {
        std::rethrow_exception(items.failure);
    }
    return true;
}

void share_work(std::size_t count, int threads,
                const std::function<void(std::size_t item, int worker)>& task) {
    shared_items items;
    items.count = count;
    const std::size_t wanted = threads > 1 ? static_cast<std::size_t>(threads) : 1;
    const std::size_t helpers = (count < wanted ? count : wanted) - (count > 0 ? 1 : 0);
    std::vector<std::thread> started;
    start_helpers(started, helpers, items, 1, task); // this thread is worker 0
    take_items(items, 0, task);
    for (std::thread& t : started) {
        t.join();
    }
    if (items.failure) {
        std::rethrow_exception(items.failure);
    }
}

} // namespace lorvenk::delay
