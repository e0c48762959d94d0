// The room of one web service's sessions: what they share (the links, the
// picture) and the pages that joined the hub, which are told the status
// token whenever the viewers or the controller change. Network thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/web_links.h"

// What the room asks of a page that joined it (a PageSession), in the way of
// a chat room's participants.
class PageParticipant {
public:
    virtual ~PageParticipant() = default;
    // The status token, unless it is the one the page has.
    virtual void send_status(const std::string& token) = 0;
};

class PageRoom {
public:
    PageRoom(WebServiceLinks links, std::string background_png, const ControllerNote& controller)
        : links_(std::move(links)), background_png_(std::move(background_png)), controller_(controller) {}

    WebServiceLinks& links() { return links_; }
    const std::string& background_png() const { return background_png_; }

    // The status token as it stands now.
    std::string status_token() const;
    // A page that has joined the hub, told of every change from now on.
    void join(std::weak_ptr<PageParticipant> page) { pages_.push_back(std::move(page)); }
    // Tells every page still open the status token if it changed since the
    // last time (nothing is sent while nothing changes), and forgets those
    // that have gone.
    void tell_pages();

private:
    WebServiceLinks links_;
    std::string background_png_;
    const ControllerNote& controller_;
    std::vector<std::weak_ptr<PageParticipant>> pages_;  // those that joined the hub, some perhaps gone
    std::string status_;                                 // the status token the pages were last sent
};
