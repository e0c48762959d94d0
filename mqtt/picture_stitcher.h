// A viewer's side of a feed on a broker (docs/MQTT.md): the retained snapshot
// and the live messages, stitched by run and sequence number into the tokens
// of the new stream that a direct viewer would have applied. A live message
// that follows the picture held is passed on; one that comes too early (a
// message lost, a broker restart) is kept and a fresh snapshot is asked for,
// so that the picture is never a wrong one: it is the one of some item of the
// server's sequence, and then the latest. A snapshot of another run (the
// server started again) starts a new picture. Plain values: the shell hands
// it every payload and applies what it gives.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct StitchedPiece {
    bool restart = false;  // forget the picture (a new run, or the first) before the tokens
    std::string tokens;    // whole tokens of the new stream
};

class PictureStitcher {
public:
    // buffer_budget: the most bytes of early live messages kept while a
    // snapshot is awaited; beyond it they are dropped and the snapshot that
    // comes covers them.
    explicit PictureStitcher(std::size_t buffer_budget = 8 * 1024 * 1024) : buffer_budget_(buffer_budget) {}

    // A payload of the live topic (one item or more, one a line) or of the
    // picture topic; what is not one of the feed's is ignored.
    void live(std::string_view payload);
    void picture(std::string_view payload);
    // The session with the broker was taken anew: what came meanwhile is
    // unknown, so the next snapshot is taken even if it is not newer.
    void resubscribed();

    // While true, the shell keeps the picture topic subscribed (and so gets
    // the retained snapshot, and every refresh of it); once false it drops it.
    bool wants_snapshot() const { return wants_snapshot_; }
    // What to apply, in order, since the last call.
    std::vector<StitchedPiece> take();

    // The run and item the picture is current to, once there is one.
    bool has_picture() const { return has_picture_; }
    const std::string& run() const { return run_; }
    uint64_t sequence() const { return sequence_; }
    std::size_t buffered() const { return buffer_.size(); }
    // Snapshots applied over a picture already held (a gap, a broker
    // restart), and gaps seen.
    uint64_t snapshots_taken() const { return snapshots_taken_; }
    uint64_t gaps() const { return gaps_; }

private:
    void live_item(std::string_view payload);
    void apply(std::string_view tokens);
    void keep(const std::string& run, uint64_t sequence, std::string_view tokens);
    void drain();

    std::size_t buffer_budget_;
    bool has_picture_ = false;
    std::string run_;
    uint64_t sequence_ = 0;
    bool wants_snapshot_ = true;
    bool fresh_session_ = true;  // take the next snapshot even if it is not newer
    // Live messages that came before their turn: all of one run.
    std::string buffer_run_;
    std::map<uint64_t, std::string> buffer_;
    std::size_t buffer_bytes_ = 0;
    std::vector<StitchedPiece> out_;
    uint64_t snapshots_taken_ = 0;
    uint64_t gaps_ = 0;
};
