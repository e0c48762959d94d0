// The client's side of the link: every receive is reported and echoed, cut
// into whole messages and dot tokens, and everything it brings is applied to
// the client's own arm and picture before one refresh.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arm/arm_session.h"
#include "client/message_reassembly.h"
#include "wire/joint_state_message.h"

// A catch-up of the whole canvas is about 1.5 MB: large receives keep the
// number of passes (and refreshes) small.
constexpr int kReceiveBufferSize = 64 * 1024;

struct ClientMirror {
    explicit ClientMirror(ArmSession& session_) : session(session_) {}

    ArmSession& session;  // the client never sets painting
    MirrorValues mirror_values;
    MessageReassembly reassembly;
    // Called with each message once it has been applied (the recording).
    std::function<void(std::string_view message)> on_applied;
    // Called with the dots that dot tokens added to the picture, in stream
    // order, in runs of at most kMostDotsPerLine, each run before the next
    // message is applied and the last at the end of the receive (the recording).
    std::function<void(const std::vector<CanvasPoint>& dots)> on_dots_added;
    // Called when a clear token has emptied the picture, after the dots
    // before it were reported (the recording).
    std::function<void()> on_cleared;

    // The arm's forward kinematics, run once per message; tests count the calls.
    void (*kinematics)(Arm& arm) = forward_kinematics;

    // Dots added since the last on_dots_added call.
    std::vector<CanvasPoint> unreported_dots;
    // The last token applied was an obstacle: the next one adds to the set
    // rather than starting a new one.
    bool in_obstacle_run = false;

    // The reason word of the server's refusal token, once one has come; the
    // event loop clears it when a later connection is taken.
    std::optional<std::string> refusal;
};

// One message: read it into the mirror values, print them, pose the arm from
// them with its "rotate" line as a zero turn of joint 1 prints it, leave a dot
// when the server is painting (exactly 1), and hand the message to
// on_applied. No refresh: the receive refreshes once at its end. An angle
// the arm cannot be drawn with is treated as an unreadable field, so the arm
// always stays finite and drawable.
void apply_joint_state(ClientMirror& mirror, std::string_view message);

// One dot token: adds the dot to the picture unless it is there. True when added.
bool apply_dot(ClientMirror& mirror, CanvasPoint dot);

// One obstacle token: a run of obstacle tokens (a catch-up's) replaces the
// obstacles on the canvas, the first of the run clearing those there were.
void apply_obstacle(ClientMirror& mirror, const CanvasObstacle& obstacle);

// One clear token: the picture's dots are gone (their memory freed); the
// arm, the mirror values and the obstacles stay.
void apply_clear(ClientMirror& mirror);

// One receive's result n: prints "Bytes received", and for n > 0 echoes the
// bytes, applies every message and dot token they complete, prints "Picture
// dots added: %d" when dot tokens added any, "Picture cleared" for each clear token, "Obstacles: %d" (how many the
// canvas now has) when obstacle tokens came, and refreshes once when anything
// was applied. A refusal token is kept in refusal, with the line "Refused by
// the server: REASON" (refusal_reason_text). False once the connection has ended (n of 0 or less).
bool handle_receive(ClientMirror& mirror, const char* bytes, int n);

// One pass of the mirror loop: one receive of at most kReceiveBufferSize bytes,
// handled as above. False once the connection has ended.
bool mirror_receive(ClientMirror& mirror, const std::function<int(char* buffer, int capacity)>& receive);

// Back to the state before the first message, for a new connection: no dots,
// no obstacles, mirror values of zero, no partial message, the arm in its start-up pose.
// The caller refreshes.
void forget_picture(ClientMirror& mirror);
