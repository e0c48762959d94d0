// Connections counted by the host they come from, for the limits on who may
// connect: the viewers of one address, and the connections that are not yet
// viewers (an HTTP request in progress, a peer that has not said hello). A
// slot counts one connection for as long as it lives; the tally is shared, so
// that a slot may outlive whoever handed it out.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The host of an address as the console names it: "127.0.0.1" of
// "127.0.0.1:40112", "[::1]" of "[::1]:40112"; anything without a port as it is.
std::string host_of(std::string_view address);

class ConnectionTally {
public:
    std::size_t total() const { return total_; }
    std::size_t from(const std::string& host) const;

private:
    friend class TallySlot;
    void add(const std::string& host);
    void remove(const std::string& host);

    std::map<std::string, std::size_t> by_host_;  // only hosts with a connection
    std::size_t total_ = 0;
};

class TallySlot {
public:
    TallySlot() = default;
    TallySlot(std::shared_ptr<ConnectionTally> tally, std::string host);
    ~TallySlot() { release(); }
    TallySlot(TallySlot&& other) noexcept;
    TallySlot& operator=(TallySlot&& other) noexcept;
    TallySlot(const TallySlot&) = delete;
    TallySlot& operator=(const TallySlot&) = delete;

    // Stops counting the connection (also done on destruction).
    void release();

private:
    std::shared_ptr<ConnectionTally> tally_;
    std::string host_;
};
