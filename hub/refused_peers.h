// TCP peers refused for want of a viewer's seat, heard for a while for a
// hello: one that says version 4 or later is written its refusal token
// ("?full " or "?address ") and closed once that is out, any other is closed
// without a byte; so is one that says nothing in time, or does not take its
// token in time. At most a given number wait at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "hub/hello_reader.h"
#include "hub/hub_types.h"

class RefusedPeers {
public:
    explicit RefusedPeers(const HubSettings& settings) : settings_(settings) {}
    ~RefusedPeers();
    RefusedPeers(const RefusedPeers&) = delete;
    RefusedPeers& operator=(const RefusedPeers&) = delete;

    // Whether another refused peer may wait.
    bool has_room() const { return peers_.size() < settings_.most_refusals_waiting; }
    // Starts hearing a peer refused for want of a seat (full or per_address).
    void hear(ViewerId id, JoinRefusal reason, std::unique_ptr<ViewerOutlet> outlet, uint32_t now);

    // Bytes a refused peer sent. False: id is no refused peer.
    bool received(ViewerId id, std::string_view bytes, uint32_t now);
    // Closes the peer, if id is one: it hung up, or its token's write ended.
    void end(ViewerId id);
    // Closes every peer whose time is up.
    void expire(uint32_t now);
    // When the first of them runs out of time.
    std::optional<uint32_t> next_deadline() const;

    std::size_t size() const { return peers_.size(); }

private:
    struct Peer {
        std::unique_ptr<ViewerOutlet> outlet;
        std::string_view reason;  // the word of its refusal token
        uint32_t since = 0;       // when it joined, or was told once it is
        bool told = false;        // its refusal token is being written: close once written
        HelloReader hello;
    };

    const HubSettings& settings_;
    std::map<ViewerId, Peer> peers_;
};
