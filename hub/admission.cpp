/*
 * Decides whether a connection may come in by comparing two tallies, viewers and connections not
 * yet viewers, with the limits in the settings. Checking reserves nothing: a place is taken only
 * when a slot is created, and is given back when the slot goes.
 */
#include "hub/admission.h"

#include <cstdio>

std::optional<JoinRefusal> Admission::refusal_for(const std::string& address, ViewerKind kind) const {
    const std::string host = host_of(address);
    // Counts are taken before the newcomer is added, hence >=: with max_viewers 16, the sixteenth
    // viewer finds 15 and passes, the next finds 16.
    if (seated_->total() >= settings_.max_viewers) return JoinRefusal::full;
    if (seated_->from(host) >= settings_.max_per_address) return JoinRefusal::per_address;
    // A stream peer must also find room among the waiting connections; a web viewer skips that
    // check.
    if (kind == ViewerKind::stream) return waiting_refusal(host);
    return std::nullopt;
}

void Admission::report_refusal(const std::string& address, JoinRefusal refusal) const {
    console_.print_limited(
        LineKind::refused, "Viewer %s refused: %s\n", address.c_str(), reason(refusal, host_of(address)).c_str());
}

std::optional<TallySlot> Admission::wait(const std::string& address) {
    const std::string host = host_of(address);
    if (const std::optional<JoinRefusal> refusal = waiting_refusal(host)) {
        console_.print_limited(
            LineKind::refused, "Connection from %s closed: %s\n", address.c_str(), reason(*refusal, host).c_str());
        return std::nullopt;
    }
    return TallySlot(waiting_, host);
}

std::optional<JoinRefusal> Admission::waiting_refusal(const std::string& host) const {
    if (waiting_->total() >= settings_.max_waiting) return JoinRefusal::waiting_full;
    if (waiting_->from(host) >= settings_.max_waiting_per_address) return JoinRefusal::waiting_per_address;
    return std::nullopt;
}

std::string Admission::reason(JoinRefusal refusal, const std::string& host) const {
    char text[96] = "";
    switch (refusal) {
    case JoinRefusal::full:
        std::snprintf(text, sizeof text, "%zu viewers already", seated_->total());
        break;
    case JoinRefusal::per_address:
        std::snprintf(text, sizeof text, "%zu viewers from ", seated_->from(host));
        // The host is appended as a string, outside the fixed buffer, so a long one is not cut
        // off.
        return text + host + " already";
    case JoinRefusal::waiting_full:
        std::snprintf(text, sizeof text, "%zu connections waiting already", waiting_->total());
        break;
    case JoinRefusal::waiting_per_address:
        std::snprintf(text, sizeof text, "%zu connections from ", waiting_->from(host));
        return text + host + " waiting already";
    }
    return text;
}
