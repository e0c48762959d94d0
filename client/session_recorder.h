// The client's --record file: every message the client applies, as one line
// "<ms> <message>", and the dots that dot tokens added, as lines
// "<ms> @X,Y @X,Y ... ", and each clear of the picture as "<ms> #clear ",
// with the milliseconds since the connection was made. Each
// line goes to the file with one write of its own, so a client that crashes
// or is killed loses at most the line being written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arm/canvas_point.h"

class SessionRecorder {
public:
    // Creates the file; an existing one is refused unless overwrite is set.
    // Nothing on failure, with the reason in error.
    static std::unique_ptr<SessionRecorder> open(const std::string& path, bool overwrite, std::string& error);

    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Appends one line. False, with the reason in error, when it could not be
    // written whole; later lines are then not written either.
    bool record(uint64_t ms, std::string_view message, std::string& error);
    // Appends one dot line for 1 to kMostDotsPerLine dots, failing the same way.
    bool record_dots(uint64_t ms, const std::vector<CanvasPoint>& dots, std::string& error);
    // Appends one clear line, failing the same way.
    bool record_clear(uint64_t ms, std::string& error);

private:
    bool write_line(const std::string& line, std::string& error);

    explicit SessionRecorder(int fd) : fd_(fd) {}
    int fd_;
    bool failed_ = false;
};
