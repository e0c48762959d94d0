// Cuts a controller's bytes into lines. A line longer than the limit is not
// kept: it is reported once, as too long, and the rest of it up to its line
// feed is dropped, so that what is held never exceeds the limit plus what
// has been fed and not yet taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "control/control_line.h"

struct SplitLine {
    std::string text;       // without its line feed
    bool too_long = false;  // text is empty: the line was over the limit
};

class LineSplitter {
public:
    explicit LineSplitter(std::size_t longest = kLongestControlLine) : longest_(longest) {}

    void feed(std::string_view bytes);

    // The next whole line, or nothing until more bytes come.
    std::optional<SplitLine> next();

    // Bytes fed and not yet taken as lines.
    std::size_t held() const { return held_.size() - start_; }

private:
    std::size_t longest_;
    std::string held_;
    std::size_t start_ = 0;    // where the next line starts in held_
    std::size_t scanned_ = 0;  // held_ before this holds no line feed after start_
    bool dropping_ = false;    // inside a line already reported as too long
};
