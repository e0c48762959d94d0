#include "hub/refused_peers.h"

#include <utility>
#include <vector>

#include "hub/ticks.h"
#include "wire/viewer_stream.h"

RefusedPeers::~RefusedPeers() = default;

void RefusedPeers::hear(ViewerId id, JoinRefusal reason, std::unique_ptr<ViewerOutlet> outlet, uint32_t now) {
    Peer& peer = peers_[id];
    peer.outlet = std::move(outlet);
    peer.since = now;
    peer.reason = reason == JoinRefusal::full ? kRefusedFull : kRefusedAddress;
}

bool RefusedPeers::received(ViewerId id, std::string_view bytes, uint32_t now) {
    const auto found = peers_.find(id);
    if (found == peers_.end()) return false;
    Peer& peer = found->second;
    if (peer.told || bytes.empty()) return true;  // closed once its token is out
    switch (peer.hello.take(bytes, settings_.longest_hello)) {
    case HelloVerdict::incomplete:
        return true;
    case HelloVerdict::refused:
        end(id);
        return true;
    case HelloVerdict::accepted:
        break;
    }
    // Only a viewer that reads the token is sent it: any other closes as before.
    if (peer.hello.version() < kRefusalStreamVersion) {
        end(id);
        return true;
    }
    peer.told = true;
    peer.since = now;  // a peer that does not take six bytes is closed a while later
    peer.outlet->write(format_refusal_token(peer.reason));
    return true;
}

void RefusedPeers::end(ViewerId id) {
    const auto found = peers_.find(id);
    if (found == peers_.end()) return;
    found->second.outlet->close();
    peers_.erase(found);
}

void RefusedPeers::expire(uint32_t now) {
    std::vector<ViewerId> expired;
    for (const auto& [id, peer] : peers_)
        if (elapsed(peer.since, now) >= settings_.refusal_hello_ticks) expired.push_back(id);
    for (const ViewerId id : expired) end(id);
}

std::optional<uint32_t> RefusedPeers::next_deadline() const {
    SoonestTick soonest;
    for (const auto& [id, peer] : peers_) {
        (void)id;
        soonest.consider(peer.since + settings_.refusal_hello_ticks);
    }
    return soonest.get();
}
