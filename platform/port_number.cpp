/*
 * Accumulates the digits into a number and prints that back, which is what drops leading zeros.
 */
#include "platform/port_number.h"

std::optional<std::string> parse_port(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return std::to_string(value);
}
