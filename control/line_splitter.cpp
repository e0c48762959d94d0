#include "control/line_splitter.h"

void LineSplitter::feed(std::string_view bytes) {
    // Drop what has been taken before the buffer grows again.
    if (start_ > 0) {
        held_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    held_.append(bytes);
}

std::optional<SplitLine> LineSplitter::next() {
    for (;;) {
        const std::size_t end = held_.find('\n', scanned_);
        if (end == std::string::npos) {
            scanned_ = held_.size();
            if (!dropping_ && held_.size() - start_ > longest_) {
                // Over the limit without its line feed: report it now and
                // drop what has come of it.
                dropping_ = true;
                start_ = scanned_ = held_.size();
                return SplitLine{"", true};
            }
            if (dropping_) start_ = scanned_;
            return std::nullopt;
        }
        const std::size_t begin = start_;
        start_ = scanned_ = end + 1;
        if (dropping_) {
            dropping_ = false;
            continue;
        }
        if (end - begin > longest_) return SplitLine{"", true};
        return SplitLine{held_.substr(begin, end - begin), false};
    }
}
