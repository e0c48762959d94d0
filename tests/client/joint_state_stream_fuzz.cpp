// Fuzzes the client's receive path with arbitrary bytes in arbitrary pieces:
// no crash, no sanitizer report, a bounded incomplete message, and the same
// messages whatever the pieces.
//
// Input: a sequence of (length byte, that many bytes) pieces; a length byte of
// 0 stands for a full 512-byte receive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client/mirror_loop.h"

namespace {

class NullConsole final : public Console {
public:
    void write(std::string_view) override {}
};

class NullRefresh final : public DisplayRefresh {
public:
    void refresh() override {}
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces;
    std::string stream;
    for (size_t at = 0; at < size;) {
        size_t length = data[at++];
        if (length == 0) length = kReceiveBufferSize;
        if (length > size - at) length = size - at;
        if (length == 0) break;
        pieces.emplace_back(reinterpret_cast<const char*>(data + at), length);
        stream += pieces.back();
        at += length;
    }

    // The whole program path: echo, reassembly, parsing, the arm and the trail.
    NullConsole console;
    NullRefresh refresh;
    ArmSession session(console, refresh);
    ClientMirror mirror(session);
    std::vector<std::string> messages;
    for (const std::string& piece : pieces) {
        check(handle_receive(mirror, piece.data(), static_cast<int>(piece.size())));
        check(mirror.reassembly.pending_size() <= MessageReassembly::kMostPending);
    }

    // The pieces do not change which messages come out.
    MessageReassembly by_pieces, whole;
    std::vector<std::string> from_pieces, from_whole;
    for (const std::string& piece : pieces)
        by_pieces.feed(piece.data(), static_cast<int>(piece.size()),
                       [&](std::string_view m) { from_pieces.emplace_back(m); });
    whole.feed(stream.data(), static_cast<int>(stream.size()), [&](std::string_view m) { from_whole.emplace_back(m); });
    check(from_pieces == from_whole);
    for (const std::string& m : from_whole) {
        check(!m.empty() && m.back() == ' ');
        check(m.size() <= MessageReassembly::kFieldsPerMessage * (MessageReassembly::kLongestField + 1));
    }
    check(by_pieces.pending_size() == whole.pending_size());
    return 0;
}
