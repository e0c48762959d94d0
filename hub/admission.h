// Who may connect: at most max_viewers viewers, max_per_address of them from
// one host (desktop and web together), and at most max_waiting connections
// that are not yet viewers (HTTP requests in progress, TCP peers before their
// hello), max_waiting_per_address of them from one host. A full hub says so
// before any other reason. Each refusal is told on the console as one limited
// line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hub/connection_tally.h"
#include "hub/hub_types.h"
#include "platform/console.h"

class Admission {
public:
    Admission(const HubSettings& settings, Console& console) : settings_(settings), console_(console) {}

    // Why a connection of this kind from address would be refused now, if it
    // would.
    std::optional<JoinRefusal> refusal_for(const std::string& address, ViewerKind kind) const;
    // Prints "Viewer ADDRESS refused: " and the reason, as it stands now.
    void report_refusal(const std::string& address, JoinRefusal refusal) const;

    // A connection that is not yet a viewer, counted while its slot lives, or
    // nothing (after its console line) when that is beyond the waiting limits.
    std::optional<TallySlot> wait(const std::string& address);

    // Counts a viewer among those of its host while the slot lives.
    TallySlot seat(const std::string& address) { return TallySlot(seated_, host_of(address)); }
    // Counts a viewer among the connections not yet viewers while the slot lives.
    TallySlot waiting_slot(const std::string& address) { return TallySlot(waiting_, host_of(address)); }

private:
    std::optional<JoinRefusal> waiting_refusal(const std::string& host) const;
    // "%zu viewers already" and the like: how the limit stands.
    std::string reason(JoinRefusal refusal, const std::string& host) const;

    const HubSettings& settings_;
    Console& console_;
    std::shared_ptr<ConnectionTally> seated_ = std::make_shared<ConnectionTally>();   // viewers
    std::shared_ptr<ConnectionTally> waiting_ = std::make_shared<ConnectionTally>();  // not yet viewers
};
