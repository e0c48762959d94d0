// The payloads of a feed on a broker (docs/MQTT.md). Every live message and
// every snapshot starts with the run and the sequence number it is current to,
// "RUN SEQ ", and then holds tokens of the new stream (docs/PROTOCOL.md):
//
//   live     one or more items, one a line (separated by "\n"), each
//            "RUN SEQ " and what the SEQth item published by the run changed:
//            a state's exact message and the dots it painted, "#clear ", or
//            the obstacle set as a run of obstacle tokens. Without any token,
//            "RUN SEQ " says only that the run's latest item is SEQ.
//   picture  "RUN SEQ " and the whole picture after item SEQ: the obstacles,
//            every dot since the last clear, then the pose.
//   status   "online 4 RUN" (the stream version, the run) or "offline".
//
// RUN is 16 lower-case hex digits, new for every start of the server, so that
// numbers of a server that has started again are never mixed with the old.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kRunDigits = 16;

struct FeedHeader {
    std::string run;
    uint64_t sequence = 0;
};

// "RUN SEQ ", to which the tokens are appended.
std::string format_feed_header(const std::string& run, uint64_t sequence);

struct FeedPayload {
    FeedHeader header;
    std::string_view tokens;  // the rest of the payload, after the header's space
};

// The header of a live or picture payload: exactly kRunDigits lower-case hex
// digits, one space, a decimal sequence number of 1 to 20 digits that fits
// 64 bits, one space. Nothing for anything else.
std::optional<FeedPayload> parse_feed_payload(std::string_view payload);

// A fresh run name from 64 random bits.
std::string make_run_name();

constexpr std::string_view kStatusOffline = "offline";
std::string format_status_online(const std::string& run);
