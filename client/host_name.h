// The server's address as the user types it at the client's prompt.
#pragma once

#include <istream>
#include <string>

// One whitespace-delimited word, as a text stream extracts a string: leading
// blank lines are skipped and the rest of the line stays unread. Input that
// ends before any word leaves "localhost".
std::string read_host_name(std::istream& in);
