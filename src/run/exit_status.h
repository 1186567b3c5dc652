#pragma once

namespace lorvenk::run {

// Exit statuses of the tool and its subcommands.
constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED_RUN = 1;
constexpr int EXIT_USAGE = 2;

} // namespace lorvenk::run
