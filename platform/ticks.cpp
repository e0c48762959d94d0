#include "platform/ticks.h"

#include <chrono>

namespace {
// Taken while the program starts up; a time point needs no destructor, so the
// sender thread may read it until the very end of the process.
const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();
}  // namespace

uint32_t ticks_since_start() {
    const auto elapsed = std::chrono::steady_clock::now() - program_start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}
