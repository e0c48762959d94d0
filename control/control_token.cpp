/*
 * Loads the shared secret from a file and checks a presented one against it. read_control_secret
 * returns either a secret or a fault, and its messages name the path but none of the bytes read.
 * secret_matches gathers the differences into one value and looks at it only at the end.
 */
#include "control/control_token.h"

#include <cerrno>
#include <cstring>
#include <fstream>

ControlSecret read_control_secret(const std::string& path) {
    ControlSecret result;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.fault = "cannot read the control token file " + path + ": " + std::strerror(errno);
        return result;
    }
    // Reads no more than a secret can hold, whatever the file is.
    std::string line;
    char c;
    while (line.size() <= kLongestSecret + 1 && file.get(c) && c != '\n') line += c;
    // The loop's bound leaves room for a 256-byte secret plus this carriage return, 257 bytes in
    // all, with the line feed still read after them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < kShortestSecret || line.size() > kLongestSecret) {
        result.fault = "the control token in " + path + " must be a first line of 16 to 256 printable bytes";
        return result;
    }
    for (const char byte : line) {
        if (byte < 0x20 || byte > 0x7e) {
            result.fault = "the control token in " + path + " holds a byte that is not printable ASCII";
            return result;
        }
    }
    result.secret = line;
    return result;
}

bool secret_matches(std::string_view given, std::string_view secret) {
    // Bits are only ever ORed in, so a length mismatch noted here is not cancelled by matching
    // bytes later.
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // Which branch runs depends on the length given, which its sender knows.
        const unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(other ^ static_cast<unsigned char>(secret[i]));
    }
    return difference == 0;
}
