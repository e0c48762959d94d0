/*
 * Puts the link's state and an optional refusal into words for the status line, the refusal taking
 * precedence over the state.
 */
#include "client/connection_status.h"

std::string refusal_reason_text(std::string_view reason) {
    if (reason == "full") return "too many viewers";
    if (reason == "address") return "too many viewers from this address";
    return std::string(reason);
}

std::string connection_status_text(LinkState state, const std::optional<std::string>& refusal) {
    if (refusal) {
        const std::string text = "refused: " + refusal_reason_text(*refusal);
        // Other states add nothing: "full" with server_gone gives just "refused: too many
        // viewers".
        return state == LinkState::reconnecting ? text + " (reconnecting)" : text;
    }
    switch (state) {
    case LinkState::connected:
        return "connected";
    case LinkState::reconnecting:
        return "reconnecting";
    case LinkState::server_gone:
        return "server gone";
    }
    return {};
}
