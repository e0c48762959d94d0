#include "server/network_side.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "net/web_service.h"
#include "platform/data_files.h"
#include "platform/local_addresses.h"
#include "platform/tcp_link.h"
#include "server/share_announcement.h"
#include "web/web_routes.h"

namespace {

// The hub's limits for the options: --share's, one viewer at any time
// (--control without --share), or the one client waited for.
HubSettings hub_settings(const ServerOptions& options) {
    HubSettings settings;
    if (options.share) {
        settings.max_viewers = options.max_viewers;
        settings.max_per_address = options.max_per_address;
    } else if (options.control) {
        // The control port without --share: the window opens at once and the
        // one viewer may join at any time, as a shared viewer does.
        settings.max_viewers = 1;
        settings.max_per_address = 1;
    } else {
        settings.max_viewers = 1;
        settings.keep_failed_viewers = true;  // as the one client's link always has
        settings.log_budget = SIZE_MAX;       // its queue never had a limit
        settings.announce_viewers = false;
        // Nothing is published before the window has opened and been used, so
        // the client's hello is in long before: a silent peer gets each message
        // as soon as it is due, as it always has.
        settings.silent_peer_ticks = 0;
    }
    return settings;
}

// Without --share and --control the one client is waited for before any
// window exists.
bool waits_for_one_client(const ServerOptions& options) { return !options.share && !options.control; }

// The web view on the network thread's io_context, beside the viewers' port.
bool start_web_view(ViewerService& service, Console& console, const std::string& bind_address, unsigned short port,
                    const std::string& page_broker, const ControllerNote& controller) {
    boost::system::error_code error;
    const boost::asio::ip::address address = bind_address.empty()
                                                 ? boost::asio::ip::address(boost::asio::ip::address_v6::any())
                                                 : boost::asio::ip::make_address(bind_address, error);
    if (error) {
        std::printf("Cannot serve the web view on %s: %s\n", bind_address.c_str(), error.message().c_str());
        return false;
    }
    const WebServiceLinks links{service.hub_links(), console, page_broker, &controller};
    int failure = 0;
    if (start_web_service(service.io(),
                          boost::asio::ip::tcp::endpoint(address, port),
                          links,
                          read_whole_file(locate_data_file("background2.png")),
                          &failure) != 0)
        return true;
    std::cerr << kServerAbout.name << ": cannot serve the web view on "
              << (bind_address.empty() ? "" : bind_address + " ") << "port " << port << ": "
              << network_failure_reason(failure, "--web") << "\n";
    return false;
}

}  // namespace

int NetworkSide::open(const std::vector<CanvasObstacle>& obstacles, WindowHandoffs& handoffs) {
    const HubSettings settings = hub_settings(options_);
    if (waits_for_one_client(options_))
        if (const int status = take_one_client()) return status;
    service_ =
        std::make_unique<ViewerService>(settings, consoles_.network, mailboxes_.link.clock, mailboxes_.link.queue);
    if (const int status = listen_for_viewers(obstacles)) return status;
    if (options_.web_port != 0 && !start_web_view(*service_,
                                                  consoles_.network,
                                                  options_.bind_address,
                                                  options_.web_port,
                                                  options_.broker ? options_.broker->page_broker : "",
                                                  mailboxes_.pages_controller))
        return 1;
    if (options_.share) announce_share();
    start_publisher(obstacles);
    // The viewers line: the hub reports on the network thread, the window
    // shows the latest counts on its own thread.
    service_->hub().on_counts_changed = [&handoffs](const ViewerCounts& counts) { handoffs.counts_changed(counts); };
    return options_.control ? open_control(handoffs) : 0;
}

// The one client, accepted before any window exists.
int NetworkSide::take_one_client() {
    const NetworkStartup startup = network_startup(consoles_.console, options_.port.c_str());
    if (startup.client_socket < 0) {
        std::cerr << kServerAbout.name << ": cannot take a client on port " << options_.port << ": " << startup.reason
                  << "\n";
        return startup.exit_status;
    }
    single_client_ = startup.client_socket;
    return 0;
}

int NetworkSide::listen_for_viewers(const std::vector<CanvasObstacle>& obstacles) {
    service_->hub().set_obstacles(obstacles);
    if (!waits_for_one_client(options_) && !service_->listen(options_.bind_address, options_.port)) {
        std::cerr << kServerAbout.name << ": cannot listen on "
                  << (options_.bind_address.empty() ? "" : options_.bind_address + " ") << "port " << options_.port
                  << ": " << service_->failure() << "\n";
        return 1;
    }
    ViewerService& service = *service_;
    mailboxes_.link.wake = [&service] { service.wake(); };
    return 0;
}

void NetworkSide::announce_share() {
    const std::vector<std::string> hosts =
        announced_hosts(options_.bind_address, machine_name(), interface_addresses());
    consoles_.console.write(share_announcement(hosts, options_.port, options_.web_port));
    if (options_.broker && !hosts.empty())
        consoles_.console.write(page_broker_announcement(*options_.broker, hosts.front(), options_.web_port));
}

// With --mqtt the hub's every published item goes to the broker as well,
// from a thread of the publisher's own.
void NetworkSide::start_publisher(const std::vector<CanvasObstacle>& obstacles) {
    if (!options_.broker) return;
    const BrokerOptions& broker = *options_.broker;
    publisher_ = std::make_unique<BrokerPublisher>(
        PublisherSettings{broker.broker, broker.name, broker.login, obstacles, {}}, consoles_.console);
    BrokerPublisher& publisher = *publisher_;
    service_->hub().on_published = [&publisher](const HubState& state) {
        if (state.clear)
            publisher.publish_clear();
        else
            publisher.publish_state(state.exact_text, state.new_dots);
    };
    publisher.start();
}

// The network's half of a command's road: the control port reads it into
// the mailbox and wakes the window; the window, once the mailbox has room
// again, lets the port read on.
int NetworkSide::open_control(WindowHandoffs& handoffs) {
    ControlSettings settings;
    settings.most_connections = options_.control_max;
    settings.idle = std::chrono::seconds(options_.control_idle_seconds);
    control_ = std::make_unique<ControlService>(service_->io(),
                                                mailboxes_.control_queue,
                                                mailboxes_.board,
                                                consoles_.network,
                                                options_.control_secret,
                                                settings);
    control_->on_notice = [&handoffs](const std::string& text) { handoffs.network_notice(text); };
    ControlService& control = *control_;
    mailboxes_.control_queue.set_outlets([&handoffs] { handoffs.commands_arrived(); }, [&control] { control.room(); });
    return control.listen(options_.control_bind, options_.control_port) ? 0 : 1;
}

void NetworkSide::start() {
    if (single_client_ != kInvalidSocket) service_->adopt(single_client_);
    service_->start();
}

void NetworkSide::stop() {
    service_->stop();
    if (publisher_) publisher_->stop();
}
