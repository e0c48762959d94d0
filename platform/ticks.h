// The send queue's clock: milliseconds of elapsed time since the program
// started, from a monotonic clock (processor time would stand still while the
// program waits). The count wraps like any unsigned 32-bit number.
#pragma once

#include <cstdint>

uint32_t ticks_since_start();
