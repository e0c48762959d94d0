/*
 * Counts connections by host and in total, one for each slot that holds a tally. Constructing such
 * a slot adds to its host's count, and release takes that away again, also from the destructor and
 * move assignment. Moving a slot hands its count on.
 */
#include "hub/connection_tally.h"

#include <utility>

std::string host_of(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::string(address);
    // "[::1]:40112": the colon after the bracket; "[::1]" alone has none.
    if (address.front() == '[' && address[colon - 1] != ']') return std::string(address);
    return std::string(address.substr(0, colon));
}

std::size_t ConnectionTally::from(const std::string& host) const {
    const auto found = by_host_.find(host);
    return found == by_host_.end() ? 0 : found->second;
}

void ConnectionTally::add(const std::string& host) {
    ++by_host_[host];
    ++total_;
}

void ConnectionTally::remove(const std::string& host) {
    const auto found = by_host_.find(host);
    // An unknown host leaves total_ alone too, which keeps it equal to the sum of the counts by
    // host.
    if (found == by_host_.end()) return;
    if (--found->second == 0) by_host_.erase(found);
    --total_;
}

TallySlot::TallySlot(std::shared_ptr<ConnectionTally> tally, std::string host)
    : tally_(std::move(tally)), host_(std::move(host)) {
    if (tally_) tally_->add(host_);
}

TallySlot::TallySlot(TallySlot&& other) noexcept : tally_(std::move(other.tally_)), host_(std::move(other.host_)) {
    other.tally_.reset();
}

TallySlot& TallySlot::operator=(TallySlot&& other) noexcept {
    if (this != &other) {
        // The old count must go first, since release still needs the old host_.
        release();
        tally_ = std::move(other.tally_);
        host_ = std::move(other.host_);
        other.tally_.reset();
    }
    return *this;
}

void TallySlot::release() {
    if (tally_) tally_->remove(host_);
    tally_.reset();
}
