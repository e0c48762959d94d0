// Where progress lines go. The programs write to standard output; tests capture
// the lines to compare whole transcripts.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

// Lines that a flood of connections could repeat thousands of times. A
// console may hold them back beyond a few a second and say how many it held
// (platform/console_outlet.h); the others write them all.
enum class LineKind {
    refused,  // a connection turned away
    left,     // a viewer that hung up
    closed,   // a viewer or connection closed by the server
};

class Console {
public:
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;
    virtual void write_limited(LineKind /*kind*/, std::string_view text) { write(text); }

    // printf-style formatting in the "C" locale, then write().
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same, then write_limited().
    void print_limited(LineKind kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    std::string format_line(const char* format, va_list args);
};

// Standard output, flushed after every write so that a pipe sees each line when
// it happens. Safe to share between threads: each write is one locked stdio call.
class StdoutConsole final : public Console {
public:
    void write(std::string_view text) override;
};

// Drops everything written; for benchmarks, probes and the fuzzer, which only
// move the arm.
class SilentConsole final : public Console {
public:
    void write(std::string_view) override {}
};

// Collects everything written; for tests.
class CapturedConsole final : public Console {
public:
    void write(std::string_view text) override;
    std::string text() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::string text_;
};
