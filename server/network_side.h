// The server's network thread and what it serves: the viewers' port (or the
// one client taken before any window exists), the web view, the broker the
// arm is published to, and the control port. Every failure to open one is
// reported on a line of its own and ends the program with its status.
#pragma once

#include <memory>
#include <vector>

#include "arm/canvas_obstacle.h"
#include "hub/viewer_hub.h"
#include "mqtt/broker_publisher.h"
#include "net/control_service.h"
#include "net/viewer_service.h"
#include "platform/net.h"
#include "server/server_options.h"
#include "server/server_parts.h"
#include "server/window_handoffs.h"

class NetworkSide {
public:
    NetworkSide(const ServerOptions& options, ServerConsoles& consoles, ServerMailboxes& mailboxes)
        : options_(options), consoles_(consoles), mailboxes_(mailboxes) {}

    // Opens everything the options ask for, the network's hand-offs to the
    // window wired in; 0, or the exit status once the failure is reported.
    int open(const std::vector<CanvasObstacle>& obstacles, WindowHandoffs& handoffs);

    ControlService* control() { return control_.get(); }  // none without --control

    void start();  // the network thread, once the window is shown
    void stop();   // after the window's event loop

private:
    int take_one_client();
    int listen_for_viewers(const std::vector<CanvasObstacle>& obstacles);
    void announce_share();
    void start_publisher(const std::vector<CanvasObstacle>& obstacles);
    int open_control(WindowHandoffs& handoffs);

    const ServerOptions& options_;
    ServerConsoles& consoles_;
    ServerMailboxes& mailboxes_;
    int single_client_ = kInvalidSocket;  // the one client, until the network thread adopts it
    std::unique_ptr<ViewerService> service_;
    std::unique_ptr<BrokerPublisher> publisher_;
    std::unique_ptr<ControlService> control_;
};
