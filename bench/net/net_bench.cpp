// The link's hot paths: writing and reading one message, cutting a stream of
// receives into messages, and the send queue with both threads at it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "client/message_reassembly.h"
#include "net/send_queue.h"
#include "wire/joint_state_message.h"

namespace {

Arm busy_arm() {
    Arm arm = make_start_arm();
    arm.links[1].params.angle = 91.23456789;
    arm.links[2].params.angle = -215.0987654;
    arm.links[3].params.angle = 0.0000123456;
    return arm;
}

void BM_FormatJointState(benchmark::State& state) {
    const Arm arm = busy_arm();
    for (auto _ : state) benchmark::DoNotOptimize(format_joint_state(arm, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatJointState);

void BM_ParseJointState(benchmark::State& state) {
    const std::string text = format_joint_state(busy_arm(), true);
    MirrorValues values;
    for (auto _ : state) {
        parse_joint_state(text.data(), static_cast<int>(text.size()), values);
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseJointState);

// A long stream of messages taken in receives of the given size.
void BM_ReassembleStream(benchmark::State& state) {
    std::string stream;
    while (stream.size() < 64 * 1024) stream += format_joint_state(busy_arm(), stream.size() % 2 == 0);
    const int piece = static_cast<int>(state.range(0));
    int64_t messages = 0;
    for (auto _ : state) {
        MessageReassembly reassembly;
        for (size_t at = 0; at < stream.size(); at += static_cast<size_t>(piece)) {
            const int count = static_cast<int>(std::min(stream.size() - at, static_cast<size_t>(piece)));
            reassembly.feed(stream.data() + at, count, [&](std::string_view) { ++messages; });
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.SetItemsProcessed(messages);
}
BENCHMARK(BM_ReassembleStream)->Arg(1)->Arg(7)->Arg(512);

// Thread 0 appends as the GUI thread does; any other thread takes as the
// sender does, without its 10 ms sleep, so that the lock is contended.
SendQueue shared_queue;

void BM_QueueAppendTake(benchmark::State& state) {
    const std::string text = format_joint_state(busy_arm(), false);
    const TickClock clock = [] { return UINT32_MAX; };
    const bool appender = state.thread_index() == 0;
    int64_t done = 0;
    for (auto _ : state) {
        if (appender || state.threads() == 1) {
            QueuedMessage message;
            message.text.assign(text.begin(), text.end());
            message.byte_count = static_cast<int32_t>(text.size());
            append_message(shared_queue, std::move(message));
            ++done;
        }
        if (!appender || state.threads() == 1) {
            if (take_due_message(shared_queue, clock)) ++done;
        }
    }
    state.SetItemsProcessed(done);
    if (appender) {
        while (take_due_message(shared_queue, clock)) {
        }
    }
}
BENCHMARK(BM_QueueAppendTake)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
