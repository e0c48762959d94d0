/*
 * Formats printf-style lines into strings and hands them to the virtual write or write_limited, so
 * derived consoles deal in finished text. A formatting error yields an empty string, which print
 * and print_limited drop.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string Console::format_line(const char* format, va_list args) {
    char small[256];
    va_list again;
    // The first vsnprintf uses up args, so the copy for a second pass must be made before it.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return {};
    }
    // length leaves out the terminating null: 255 characters fit, 256 need the second pass.
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<size_t>(length));
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    return std::string(large.data(), static_cast<size_t>(length));
}

void Console::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = format_line(format, args);
    va_end(args);
    if (!line.empty()) write(line);
}

void Console::print_limited(LineKind kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = format_line(format, args);
    va_end(args);
    if (!line.empty()) write_limited(kind, line);
}

void StdoutConsole::write(std::string_view text) {
    // Holds the stream across both calls, so no other thread's output comes between a text and its
    // flush.
    flockfile(stdout);
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
    funlockfile(stdout);
}

void CapturedConsole::write(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text);
}

std::string CapturedConsole::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void CapturedConsole::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
}
