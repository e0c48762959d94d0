// Many subscribers of a feed on an MQTT broker in one process, for
// mqtt_measure.py: COUNT libmosquitto sessions to the broker on PORT, each
// subscribed to tintlimb/NAME/live (QoS 0, as a viewer subscribes), all read
// on one epoll loop, noting the monotonic time at which each live item (a
// line with tokens; a message holds one or more) of each subscriber arrives. The same commands as
// crowd_observer, so that the two are measured alike:
//
//     mqtt_observer PORT COUNT NAME
//
//   mark       from here on, times and a hash of the items are kept  -> "marked"
//   least      the fewest items any subscriber has had since the mark -> "least N closed C"
//   dump PATH  per subscriber a line "HASH COUNT T1 T2 ..." (seconds)  -> "dumped"
// Lines of its own: "connected COUNT" once every subscription is taken.
#include <mosquitto.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Subscriber {
    mosquitto* handle = nullptr;
    int fd = -1;
    bool closed = false;
    bool subscribed = false;
    bool marked = false;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the items' tokens since the mark
    std::vector<double> times;
};

double now_seconds = 0;

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void on_message(mosquitto*, void* data, const mosquitto_message* message) {
    auto* s = static_cast<Subscriber*>(data);
    const char* bytes = static_cast<const char*>(message->payload);
    const int length = message->payloadlen;
    if (!s->marked) return;
    // One item a line, "RUN SEQ TOKENS": an item has tokens after the second
    // space; a mark has none.
    for (int line = 0; line < length;) {
        int end = line;
        while (end < length && bytes[end] != '\n') ++end;
        int spaces = 0, at = line;
        while (at < end && spaces < 2)
            if (bytes[at++] == ' ') ++spaces;
        if (spaces == 2 && at < end) {
            for (int i = at; i < end; ++i) {
                s->hash ^= static_cast<unsigned char>(bytes[i]);
                s->hash *= 1099511628211ull;
            }
            s->times.push_back(now_seconds);
        }
        line = end + 1;
    }
}

void on_subscribe(mosquitto*, void* data, int, int, const int*) { static_cast<Subscriber*>(data)->subscribed = true; }

void on_disconnect(mosquitto*, void* data, int) { static_cast<Subscriber*>(data)->closed = true; }

void dump(const std::vector<Subscriber>& subscribers, const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out) return;
    for (const Subscriber& s : subscribers) {
        std::fprintf(out, "%016llx %zu", static_cast<unsigned long long>(s.hash), s.times.size());
        for (double t : s.times) std::fprintf(out, " %.6f", t);
        std::fputc('\n', out);
    }
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mqtt_observer PORT COUNT NAME\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const std::string topic = std::string("tintlimb/") + argv[3] + "/live";
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    mosquitto_lib_init();

    const int poller = epoll_create1(0);
    std::vector<Subscriber> subscribers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Subscriber& s = subscribers[static_cast<std::size_t>(i)];
        s.handle = mosquitto_new(nullptr, true, &s);
        mosquitto_message_callback_set(s.handle, on_message);
        mosquitto_subscribe_callback_set(s.handle, on_subscribe);
        mosquitto_disconnect_callback_set(s.handle, on_disconnect);
        const int rc = mosquitto_connect(s.handle, "127.0.0.1", port, 60);
        if (rc != MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "subscriber %d cannot connect: %s\n", i, mosquitto_strerror(rc));
            return 1;
        }
        mosquitto_subscribe(s.handle, nullptr, topic.c_str(), 0);
        s.fd = mosquitto_socket(s.handle);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = static_cast<uint64_t>(i);
        epoll_ctl(poller, EPOLL_CTL_ADD, s.fd, &event);
        mosquitto_loop_write(s.handle, 1);
    }
    epoll_event input{};
    input.events = EPOLLIN;
    input.data.u64 = UINT64_MAX;
    epoll_ctl(poller, EPOLL_CTL_ADD, 0, &input);

    std::string commands;
    std::vector<epoll_event> events(256);
    std::vector<char> buffer(1 << 12);
    bool announced = false;
    double housekept = monotonic_seconds();
    for (;;) {
        const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 500);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return 1;
        now_seconds = monotonic_seconds();
        for (int e = 0; e < ready; ++e) {
            if (events[e].data.u64 == UINT64_MAX) {
                const ssize_t got = read(0, buffer.data(), buffer.size());
                if (got <= 0) return 0;
                commands.append(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            Subscriber& s = subscribers[events[e].data.u64];
            if (mosquitto_loop_read(s.handle, 1) != MOSQ_ERR_SUCCESS && !s.closed) {
                s.closed = true;
                epoll_ctl(poller, EPOLL_CTL_DEL, s.fd, nullptr);
            }
        }
        if (now_seconds - housekept > 1.0) {
            housekept = now_seconds;
            for (Subscriber& s : subscribers) {
                if (s.closed) continue;
                if (mosquitto_want_write(s.handle)) mosquitto_loop_write(s.handle, 1);
                mosquitto_loop_misc(s.handle);
            }
        }
        if (!announced &&
            std::all_of(subscribers.begin(), subscribers.end(), [](const Subscriber& s) { return s.subscribed; })) {
            announced = true;
            std::printf("connected %d\n", count);
            std::fflush(stdout);
        }
        for (std::size_t end; (end = commands.find('\n')) != std::string::npos; commands.erase(0, end + 1)) {
            const std::string line = commands.substr(0, end);
            if (line == "mark") {
                for (Subscriber& s : subscribers) s.marked = true;
                std::printf("marked\n");
            } else if (line == "least") {
                std::size_t least = SIZE_MAX;
                int closed = 0;
                for (const Subscriber& s : subscribers) {
                    least = std::min(least, s.times.size());
                    closed += s.closed;
                }
                std::printf("least %zu closed %d\n", least, closed);
            } else if (line.rfind("dump ", 0) == 0) {
                dump(subscribers, line.c_str() + 5);
                std::printf("dumped\n");
            }
            std::fflush(stdout);
        }
    }
}
