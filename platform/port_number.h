// --port N, as the arm programs read it.
#pragma once

#include <optional>
#include <string>

// A TCP port from the command line: a decimal number from 1 to 65535, nothing
// else (no sign, no spaces). Its canonical text ("08080" gives "8080"), or
// nothing when it is not one.
std::optional<std::string> parse_port(const std::string& text);
