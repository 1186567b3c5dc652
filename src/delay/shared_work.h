#pragma once

#include <cstddef>
#include <functional>

namespace lorvenk::delay {

// Calls `task(item, worker)` once for every item from 0 to `count - 1`, on up to `threads`
// threads (the calling one among them), `worker` telling from 0 which thread it is. Items go
// to whichever thread is free, so a task must write only to its own item's place (or to its
// worker's): the outcome is then the same at every thread count. Each thread holds its own
// shelf of transform plans while it works (see kiss_plan.h). An exception of a task (memory
// short) is thrown again here once every thread is done; the items after it may or may not
// have run.
void share_work(std::size_t count, int threads,
                const std::function<void(std::size_t item, int worker)>& task);

// The same on up to `helpers` threads started for the items (`worker` from 0), while the
// calling thread runs `beside` once (which must not throw): for work that the calling thread
// takes up in order as the helpers finish it. False, with nothing run, where no thread could
// be started.
bool share_work_beside(std::size_t count, int helpers,
                       const std::function<void(std::size_t item, int worker)>& task,
                       const std::function<void()>& beside);

} // namespace lorvenk::delay
