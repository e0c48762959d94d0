/*
 * Admits connections up to a limit and tracks the one that has the arm. enter() stores a session
 * before starting it; a refused one is not stored, so leave() finds nothing to erase for it.
 * take_arm() joins the room to the mailbox: the lease that queue_.begin() gives is handed to the
 * session, and holder() later compares it to find whom a call is meant for.
 */
#include "net/control_room.h"

#include <utility>

ControlRoom::ControlRoom(ControlQueue& queue, ArmBoard& board, Console& console, std::optional<std::string> secret,
                         ControlSettings settings, const OnNotice& on_notice)
    : queue_(queue),
      board_(board),
      console_(console),
      secret_(std::move(secret)),
      settings_(settings),
      on_notice_(on_notice) {}

void ControlRoom::notice(const std::string& text) const {
    if (on_notice_) on_notice_(text);
}

void ControlRoom::enter(const std::shared_ptr<ControlParticipant>& session) {
    const std::string& address = session->address();
    if (sessions_.size() >= settings_.most_connections) {
        console_.print_limited(
            LineKind::refused, "Controller from %s refused: too many controllers\n", address.c_str());
        notice("Controller from " + address + " refused: too many controllers");
        session->refuse_full(settings_.most_connections);
        return;
    }
    sessions_.push_back(session);
    console_.print("Controller connected from %s\n", address.c_str());
    session->start();
}

void ControlRoom::leave(const ControlParticipant* session) {
    let_go(session);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->get() == session) {
            sessions_.erase(it);
            // Erasing invalidates the iterator, so the loop ends here.
            return;
        }
    }
}

bool ControlRoom::take_arm(const std::shared_ptr<ControlParticipant>& session) {
    if (!arm_free()) return false;
    holder_ = session;
    session->hold(queue_.begin(session->address()));
    return true;
}

void ControlRoom::let_go(const ControlParticipant* session) {
    if (holder_.get() == session) holder_.reset();
}

// A holder that closed or gave up the arm counts as none, even before holder_ is reset.
bool ControlRoom::arm_free() const { return !holder_ || holder_->gone() || !holder_->holds_arm(); }

std::string ControlRoom::holder_address() const {
    return holder_ ? holder_->address() : std::string("another controller");
}

ControlParticipant* ControlRoom::holder(std::optional<uint64_t> lease) const {
    if (!holder_ || holder_->gone()) return nullptr;
    // A call posted for an earlier holder carries its old lease and gets null, so it cannot reach
    // the present one.
    if (lease && holder_->lease() != *lease) return nullptr;
    return holder_.get();
}

void ControlRoom::stream_to_watchers() {
    // A copy: a write that fails at once may close a connection.
    const std::vector<std::shared_ptr<ControlParticipant>> sessions = sessions_;
    for (const auto& session : sessions) session->stream();
}
