// What a burst costs the client's core, with a fake display and console: the
// stream cut into receives of kReceiveBufferSize bytes as the socket would
// deliver it, every message and dot applied, one refresh per receive.
//   100,000 joint-state messages (joint 1 sweeping with the brush down);
//   a catch-up of every dot of the upper half disc the arm reaches (about
//   166,000 dot tokens) and a pose.
// The real client's end-to-end figures come from client_end_to_end.py.
#include <benchmark/benchmark.h>

#include <string>

#include "client/mirror_loop.h"
#include "platform/console.h"

namespace {

// Keeps what one burst prints, as a terminal or pipe would take it, without
// the system calls.
class StringConsole final : public Console {
public:
    void write(std::string_view text) override { text_.append(text); }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

std::string message_burst() {
    std::string stream;
    for (int i = 0; i < 100000; ++i) {
        stream +=
            "0 " + std::to_string(90 + (i % 3600) / 40.0) + " " + std::to_string(-30 + (i % 700) / 20.0) + " 10 1 ";
    }
    return stream;
}

std::string catch_up_burst() {
    constexpr int kReach = 325;
    std::string stream;
    for (int dy = 0; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx)
            if (dx * dx + dy * dy <= kReach * kReach)
                stream += "@" + std::to_string(475 + dx - 5) + "," + std::to_string(470 - dy - 5) + " ";
    return stream + "0 120 -40 -20 0 ";
}

template <typename ConsoleKind>
void apply_burst(benchmark::State& state, const std::string& stream) {
    for (auto _ : state) {
        state.PauseTiming();
        ConsoleKind console;
        CountingDisplay display;
        ArmSession session(console, display);
        ClientMirror mirror(session);
        state.ResumeTiming();
        for (std::size_t at = 0; at < stream.size(); at += kReceiveBufferSize) {
            const std::size_t size = std::min<std::size_t>(kReceiveBufferSize, stream.size() - at);
            handle_receive(mirror, stream.data() + at, static_cast<int>(size));
        }
        benchmark::DoNotOptimize(session.paint_trail.size());
        state.counters["refreshes"] = display.refreshes;
        state.counters["dots"] = static_cast<double>(session.paint_trail.size());
    }
    state.counters["bytes"] = static_cast<double>(stream.size());
}

void BM_HundredThousandMessages(benchmark::State& state) { apply_burst<SilentConsole>(state, message_burst()); }
BENCHMARK(BM_HundredThousandMessages)->Unit(benchmark::kMillisecond);

void BM_HundredThousandMessagesPrinted(benchmark::State& state) { apply_burst<StringConsole>(state, message_burst()); }
BENCHMARK(BM_HundredThousandMessagesPrinted)->Unit(benchmark::kMillisecond);

void BM_WholeCanvasCatchUp(benchmark::State& state) { apply_burst<SilentConsole>(state, catch_up_burst()); }
BENCHMARK(BM_WholeCanvasCatchUp)->Unit(benchmark::kMillisecond);

}  // namespace
