// The client echoes what it receives to the user's terminal. Bytes from the
// network must not act as terminal commands there, so only printable ASCII is
// shown as it is.
#pragma once

#include <string>

// Printable ASCII (0x20 to 0x7E) as it is; every other byte as \xNN with two
// lower-case hex digits. A valid message comes out unchanged.
std::string escape_for_terminal(const char* bytes, int count);
