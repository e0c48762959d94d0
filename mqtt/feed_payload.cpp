/*
 * Writes and reads the text header that ties a message to a run and a sequence number. The parser
 * copies the run but leaves the tokens as a view into the caller's payload, which must outlive the
 * result.
 */
#include "mqtt/feed_payload.h"

#include <cstdio>
#include <random>

#include "wire/viewer_stream.h"

std::string format_feed_header(const std::string& run, uint64_t sequence) {
    return run + " " + std::to_string(sequence) + " ";
}

std::optional<FeedPayload> parse_feed_payload(std::string_view payload) {
    // The shortest header is 16 digits, a space, one digit and a space: 19 bytes.
    if (payload.size() < kRunDigits + 3 || payload[kRunDigits] != ' ') return std::nullopt;
    for (std::size_t i = 0; i < kRunDigits; ++i) {
        const char c = payload[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    const std::size_t space = payload.find(' ', kRunDigits + 1);
    if (space == std::string_view::npos || space == kRunDigits + 1 || space - kRunDigits - 1 > 20) return std::nullopt;
    uint64_t sequence = 0;
    for (std::size_t i = kRunDigits + 1; i < space; ++i) {
        const char c = payload[i];
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying: 1844674407370955161 followed by 5 is the largest value taken,
        // followed by 6 it is refused.
        if (sequence > (UINT64_MAX - digit) / 10) return std::nullopt;
        sequence = sequence * 10 + digit;
    }
    FeedPayload result;
    result.header.run = std::string(payload.substr(0, kRunDigits));
    result.header.sequence = sequence;
    result.tokens = payload.substr(space + 1);
    return result;
}

std::string make_run_name() {
    std::random_device device;
    const uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
    char text[kRunDigits + 1];
    // Zero padding keeps small values at 16 digits, as the parser requires.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string format_status_online(const std::string& run) {
    return "online " + std::to_string(kStreamVersion) + " " + run;
}
