#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/net.h"
#include "tests/support/loopback.h"

namespace {

void ignore_signal(int) {}

// A signal handler installed without SA_RESTART, so that the signal makes a
// blocked send return EINTR instead of resuming it; restored afterwards.
struct InterruptingSignal {
    struct sigaction before {};
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = ignore_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &before);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &before, nullptr); }
};

// Whether the thread is asleep (as in a blocked send), according to /proc.
bool is_asleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "S";
}

}  // namespace

TEST(SendBytes, SignalWhileBlockedDoesNotDropTheMessage) {
    InterruptingSignal signal;
    SocketPair sockets;
    // Fill the connection so that the next send blocks before sending anything.
    const std::string filler(4096, 'x');
    size_t filled = 0;
    for (ssize_t n; (n = send(sockets.fd[0], filler.data(), filler.size(), MSG_DONTWAIT)) > 0;)
        filled += static_cast<size_t>(n);

    std::atomic<pid_t> sender_thread{0};
    std::atomic<int> result{-2};
    std::thread sender([&] {
        sender_thread = static_cast<pid_t>(syscall(SYS_gettid));
        result = send_bytes(sockets.fd[0], "0 91 0 0 0 ", 11);
    });
    while (sender_thread == 0) std::this_thread::yield();
    for (int wait = 0; wait < 5000 && !is_asleep(sender_thread); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Interrupt the blocked send a few times; a send that gives up ends at once.
    for (int i = 0; i < 5 && result == -2; ++i) {
        pthread_kill(sender.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(result, -2) << "the send gave up on a signal";

    // Once the peer reads, the message goes out after everything before it.
    std::string received;
    while (received.size() < filled + 11) {
        const std::string more = read_available(sockets.fd[1], 2000);
        if (more.empty()) break;
        received += more;
    }
    sender.join();
    EXPECT_EQ(result, 11);
    EXPECT_EQ(received, std::string(filled, 'x') + "0 91 0 0 0 ");
}
