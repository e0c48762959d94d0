// How a viewer starts. A TCP peer that says hello reads the new stream of the
// version it names; one that says nothing for a while is taken for an
// old-style peer, which may still say hello as long as it has been sent
// nothing; a begun hello must end in time. A browser's page reads the new
// stream from the start and may send nothing at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "hub/hello_reader.h"
#include "hub/hub_types.h"

class Greeting {
public:
    enum class Stage {
        undecided,   // joined, no hello yet and not silent long enough
        old_style,   // said nothing: one six-digit message per pass
        new_stream,  // said hello (or is a browser): exact messages, dots, catch-up
    };

    Greeting(ViewerKind kind, uint32_t joined_at);

    // What the peer's bytes make of it.
    struct Heard {
        enum class Outcome {
            waiting,     // nothing yet: a hello under way
            said_hello,  // it reads the new stream of version
            closed,      // to be closed, for why
        };
        Outcome outcome = Outcome::waiting;
        int version = 0;
        const char* why = nullptr;
    };
    // Bytes the peer sent (not none); sent_anything: whether any write to it
    // has been started.
    Heard received(std::string_view bytes, bool sent_anything, const HubSettings& settings, uint32_t now);

    enum class Timeout {
        none,
        silent,      // it is an old-style peer from now on
        hello_late,  // its hello did not end in time: to be closed
    };
    // What time has made of an undecided peer by now.
    Timeout tick(uint32_t now, const HubSettings& settings);
    // When tick has something to say, while the peer is undecided.
    std::optional<uint32_t> deadline(const HubSettings& settings) const;

    ViewerKind kind() const { return kind_; }
    Stage stage() const { return stage_; }
    std::size_t bytes_held() const { return hello_.bytes_held(); }

private:
    ViewerKind kind_;
    Stage stage_;
    uint32_t joined_at_;
    uint32_t hello_began_at_ = 0;
    HelloReader hello_;
};
