// Many raw viewers of the new stream in one process, for crowd_measure.py:
// connects COUNT sockets to a sharing server on PORT, each from its own
// loopback source address (127.0.0.2 to 127.0.0.254 in turn), says the hello
// on each, and reads them all on one epoll loop, noting the monotonic time at
// which each message (five fields) of each viewer's stream is complete.
//
//     crowd_observer PORT COUNT
//
// Commands on standard input, one a line, each answered on standard output:
//   mark       from here on, times and a hash of the bytes are kept  -> "marked"
//   least      the fewest messages any viewer has had since the mark -> "least N closed C"
//   dump PATH  per viewer a line "HASH COUNT T1 T2 ..." (seconds)    -> "dumped"
// Lines of its own: "connected COUNT" once every viewer has said hello.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

struct Watcher {
    int fd = -1;
    bool closed = false;
    bool in_token = false;
    bool field_token = false;  // the token began with neither '@' nor '!'
    int fields = 0;            // of the message being read
    bool marked = false;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the bytes since the mark
    std::vector<double> times;               // when each message since the mark was complete
};

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void take(Watcher& w, const char* bytes, std::size_t count, double when) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (w.marked) {
            w.hash ^= static_cast<unsigned char>(c);
            w.hash *= 1099511628211ull;
        }
        if (c == ' ') {
            if (w.in_token && w.field_token && ++w.fields == 5) {
                w.fields = 0;
                if (w.marked) w.times.push_back(when);
            }
            w.in_token = false;
        } else if (!w.in_token) {
            w.in_token = true;
            w.field_token = c != '@' && c != '!';
        }
    }
}

int connect_viewer(int port, int index) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl((127u << 24) | static_cast<uint32_t>(2 + index % 253));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    static const char hello[] = "tintlimb hello 3\n";
    if (write(fd, hello, sizeof hello - 1) != static_cast<ssize_t>(sizeof hello - 1)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

void dump(const std::vector<Watcher>& watchers, const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out) return;
    for (const Watcher& w : watchers) {
        std::fprintf(out, "%016llx %zu", static_cast<unsigned long long>(w.hash), w.times.size());
        for (double t : w.times) std::fprintf(out, " %.6f", t);
        std::fputc('\n', out);
    }
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crowd_observer PORT COUNT\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    const int poller = epoll_create1(0);
    std::vector<Watcher> watchers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        watchers[i].fd = connect_viewer(port, i);
        if (watchers[i].fd < 0) {
            std::fprintf(stderr, "viewer %d cannot connect: %s\n", i, std::strerror(errno));
            return 1;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = static_cast<uint64_t>(i);
        epoll_ctl(poller, EPOLL_CTL_ADD, watchers[i].fd, &event);
    }
    epoll_event input{};
    input.events = EPOLLIN;
    input.data.u64 = UINT64_MAX;
    epoll_ctl(poller, EPOLL_CTL_ADD, 0, &input);
    std::printf("connected %d\n", count);
    std::fflush(stdout);

    std::string commands;
    std::vector<epoll_event> events(256);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return 1;
        const double when = monotonic_seconds();
        for (int e = 0; e < ready; ++e) {
            if (events[e].data.u64 == UINT64_MAX) {
                const ssize_t got = read(0, buffer.data(), buffer.size());
                if (got <= 0) return 0;
                commands.append(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            Watcher& w = watchers[events[e].data.u64];
            for (;;) {
                const ssize_t got = read(w.fd, buffer.data(), buffer.size());
                if (got > 0) {
                    take(w, buffer.data(), static_cast<std::size_t>(got), when);
                    continue;
                }
                if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    w.closed = true;
                    epoll_ctl(poller, EPOLL_CTL_DEL, w.fd, nullptr);
                    close(w.fd);
                }
                break;
            }
        }
        for (std::size_t end; (end = commands.find('\n')) != std::string::npos; commands.erase(0, end + 1)) {
            const std::string line = commands.substr(0, end);
            if (line == "mark") {
                for (Watcher& w : watchers) w.marked = true;
                std::printf("marked\n");
            } else if (line == "least") {
                std::size_t least = SIZE_MAX;
                int closed = 0;
                for (const Watcher& w : watchers) {
                    least = std::min(least, w.times.size());
                    closed += w.closed;
                }
                std::printf("least %zu closed %d\n", least, closed);
            } else if (line.rfind("dump ", 0) == 0) {
                dump(watchers, line.c_str() + 5);
                std::printf("dumped\n");
            }
            std::fflush(stdout);
        }
    }
}
