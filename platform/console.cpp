#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void Console::print(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        write(std::string_view(small, static_cast<size_t>(length)));
        return;
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    write(std::string_view(large.data(), static_cast<size_t>(length)));
}

void StdoutConsole::write(std::string_view text) {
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
