// The client's mirror fed from a broker instead of a connection: the
// stitched pieces (mqtt/picture_stitcher.h) are applied to the mirror as the
// bytes of a receive are, so that the picture, the console lines and a
// recording are those of a direct viewer.
#pragma once

#include <vector>

#include "client/mirror_loop.h"
#include "mqtt/picture_stitcher.h"

// Applies each piece in order: a restart first forgets the picture
// (forget_picture), then its tokens go through handle_receive. A piece's
// tokens are whole, so nothing of one is kept for the next. True when
// anything was applied.
bool apply_stitched(ClientMirror& mirror, const std::vector<StitchedPiece>& pieces);
