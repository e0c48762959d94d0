#include "client/broker_mirror.h"

bool apply_stitched(ClientMirror& mirror, const std::vector<StitchedPiece>& pieces) {
    bool applied = false;
    for (const StitchedPiece& piece : pieces) {
        if (piece.restart) {
            forget_picture(mirror);
            mirror.session.display.refresh();
        }
        if (piece.tokens.empty()) continue;
        handle_receive(mirror, piece.tokens.data(), static_cast<int>(piece.tokens.size()));
        // A payload from the broker that ends inside a message (none of the
        // server's does) must not run into the next one.
        mirror.reassembly.reset();
        applied = true;
    }
    return applied;
}
