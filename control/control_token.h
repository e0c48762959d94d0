// The secret a controller from beyond this machine must give first: read
// from a file (never from a command line, where other users could see it)
// and compared in constant time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kShortestSecret = 16;
constexpr std::size_t kLongestSecret = 256;

struct ControlSecret {
    std::optional<std::string> secret;
    std::string fault;  // when there is none: why, naming the file
};

// The first line of the file, without its line end: 16 to 256 printable
// ASCII bytes. A missing or unreadable file, or a first line that is
// shorter, longer or holds other bytes, gives a fault instead.
ControlSecret read_control_secret(const std::string& path);

// Whether given is the secret. The time taken depends only on the secret's
// length, not on where the two differ or on how long given is.
bool secret_matches(std::string_view given, std::string_view secret);
