/*
 * Sends the joined pages the status token when it differs from the last one; pages that have gone
 * are forgotten during such a pass, not before.
 */
#include "net/page_room.h"

#include <utility>

std::string PageRoom::status_token() const { return page_status_token(links_.hub.counts(), controller_.address()); }

void PageRoom::tell_pages() {
    const std::string token = status_token();
    if (token == status_) return;
    status_ = token;
    std::vector<std::weak_ptr<PageParticipant>> live;
    for (const std::weak_ptr<PageParticipant>& page : pages_)
        if (const std::shared_ptr<PageParticipant> session = page.lock()) {
            session->send_status(token);
            live.push_back(page);
        }
    pages_ = std::move(live);
}
