// The client's status line, below the canvas: where its link to the server
// stands, in words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class LinkState {
    connected,     // a connection is open (or a server's answer is awaited)
    reconnecting,  // --reconnect: the server is not there, attempts go on
    server_gone,   // the connection has ended and nothing will try again
};

// What a refusal's reason word means to a user: "full" is "too many
// viewers", "address" "too many viewers from this address"; a word this
// client does not know is shown as it is.
std::string refusal_reason_text(std::string_view reason);

// "connected", "reconnecting", "server gone"; once the server has refused
// this client, "refused: REASON", and while attempts go on after that,
// "refused: REASON (reconnecting)".
std::string connection_status_text(LinkState state, const std::optional<std::string>& refusal);
