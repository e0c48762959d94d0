// The hub's work per viewer: the catch-up of a full canvas for a late joiner,
// and one published move fanned out to many viewers that keep up, also as the
// network thread drives it (a round of service after every write that ends).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/viewer_hub.h"
#include "wire/viewer_stream.h"

namespace {

// Takes every write at once, as a viewer that reads as fast as it can.
class CountingOutlet final : public ViewerOutlet {
public:
    explicit CountingOutlet(std::size_t& bytes) : bytes_(bytes) {}
    void write(std::string bytes) override {
        bytes_ += bytes.size();
        pending = true;
    }
    void close() override {}
    bool pending = false;

private:
    std::size_t& bytes_;
};

// About every pixel the tip can reach: 166,000 dots.
std::vector<CanvasPoint> full_canvas() {
    std::vector<CanvasPoint> dots;
    for (int i = 0; i < 166000; ++i) dots.push_back({150 + i % 650, 145 + i / 650});
    return dots;
}

void BM_CatchUpOfAFullCanvas(benchmark::State& state) {
    SilentConsole console;
    ViewerHub hub(HubSettings{}, console);
    hub.publish({"0 90 0 0 1 ", "0 90 0 0 1 ", full_canvas()});
    std::size_t bytes = 0;
    uint32_t now = 0;
    for (auto _ : state) {
        auto outlet = std::make_unique<CountingOutlet>(bytes);
        CountingOutlet* seen = outlet.get();
        const ViewerId id = *hub.join("viewer", ViewerKind::web, std::move(outlet), now);
        // Every write of the catch-up, each taken at once.
        for (hub.service(now); seen->pending; hub.service(now)) {
            seen->pending = false;
            hub.written(id, 1, now);
        }
        hub.hung_up(id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["dots"] = static_cast<double>(hub.picture().size());
}
BENCHMARK(BM_CatchUpOfAFullCanvas)->Unit(benchmark::kMillisecond);

void BM_OneMoveToManyViewers(benchmark::State& state) {
    SilentConsole console;
    HubSettings settings;
    settings.max_viewers = 1000;
    settings.max_per_address = 1000;  // every viewer comes from the one address "viewer"
    ViewerHub hub(settings, console);
    std::size_t bytes = 0;
    std::vector<std::pair<ViewerId, CountingOutlet*>> viewers;
    for (int i = 0; i < state.range(0); ++i) {
        auto outlet = std::make_unique<CountingOutlet>(bytes);
        CountingOutlet* seen = outlet.get();
        const std::optional<ViewerId> id = hub.join("viewer", ViewerKind::web, std::move(outlet), 0);
        if (!id) return state.SkipWithError("a viewer was refused");
        viewers.emplace_back(*id, seen);
    }
    Arm arm = make_start_arm();
    int k = 0;
    for (auto _ : state) {
        arm.links[1].params.angle = 90 + 0.001 * ++k;
        hub.publish({"", format_exact_joint_state(arm, true), {{k % 800, k / 800}}});
        hub.service(0);
        for (auto& [id, outlet] : viewers) {
            outlet->pending = false;
            hub.written(id, 1, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OneMoveToManyViewers)->Arg(1)->Arg(16)->Arg(256);

// As the server runs: every write that ends wakes the network thread, which
// services the hub again. The time per item is the cost of one viewer-write,
// which should not grow with the crowd.
void BM_AWakeUpForEveryWriteThatEnds(benchmark::State& state) {
    SilentConsole console;
    HubSettings settings;
    settings.max_viewers = 1000;
    settings.max_per_address = 1000;  // every viewer comes from the one address "viewer"
    ViewerHub hub(settings, console);
    std::size_t bytes = 0;
    std::vector<ViewerId> viewers;
    for (int i = 0; i < state.range(0); ++i) {
        const std::optional<ViewerId> id =
            hub.join("viewer", ViewerKind::web, std::make_unique<CountingOutlet>(bytes), 0);
        if (!id) return state.SkipWithError("a viewer was refused");
        viewers.push_back(*id);
    }
    hub.service(0);
    Arm arm = make_start_arm();
    int k = 0;
    for (auto _ : state) {
        arm.links[1].params.angle = 90 + 0.001 * ++k;
        hub.publish({"", format_exact_joint_state(arm, true), {{k % 800, k / 800}}});
        hub.service(0);
        for (const ViewerId id : viewers) {
            hub.written(id, 1, 0);
            hub.service(0);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AWakeUpForEveryWriteThatEnds)->Arg(16)->Arg(100)->Arg(500)->Arg(1000);

}  // namespace
