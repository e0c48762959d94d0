// The client's side of the link: every receive is reported and echoed, cut
// into whole messages, and each message is applied to the client's own arm.
#pragma once

#include <functional>
#include <string_view>

#include "arm/arm_session.h"
#include "client/message_reassembly.h"
#include "wire/joint_state_message.h"

constexpr int kReceiveBufferSize = 512;

struct ClientMirror {
    explicit ClientMirror(ArmSession& session_) : session(session_) {}

    ArmSession& session;  // the client never sets painting
    MirrorValues mirror_values;
    MessageReassembly reassembly;
    // Called with each message once it has been applied (the recording).
    std::function<void(std::string_view message)> on_applied;
};

// One message: read it into the mirror values, print them, pose the arm from
// them by a zero turn of joint 1, leave a dot when the server is painting
// (exactly 1), then refresh, and hand the message to on_applied. An angle the
// arm cannot be drawn with is treated as an unreadable field, so the arm
// always stays finite and drawable.
void apply_joint_state(ClientMirror& mirror, std::string_view message);

// One receive's result n: prints "Bytes received", and for n > 0 echoes the
// bytes and applies every message they complete. False once the connection
// has ended (n of 0 or less).
bool handle_receive(ClientMirror& mirror, const char* bytes, int n);

// One pass of the mirror loop: one receive of at most kReceiveBufferSize bytes,
// handled as above. False once the connection has ended.
bool mirror_receive(ClientMirror& mirror, const std::function<int(char* buffer, int capacity)>& receive);
