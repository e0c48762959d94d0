/*
 * Guards the controller's address with a mutex between threads and builds the status token that
 * pages get.
 */
#include "net/web_links.h"

void ControllerNote::note(const std::string& address) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (address_ != address) address_ = address;
}

std::string ControllerNote::address() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return address_;
}

std::string page_status_token(const ViewerCounts& counts, const std::string& controller) {
    std::string address;
    // The cut to 64 comes before the filter, so dropped characters count too; "a b" gives "ab".
    for (char c : controller.substr(0, 64))
        if (c > 0x20 && c < 0x7f) address += c;  // one token, whatever the address holds
    return "%status:" + std::to_string(counts.desktop) + "," + std::to_string(counts.browser) + "," + address + " ";
}
