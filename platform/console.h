// Where progress lines go. The programs write to standard output; tests capture
// the lines to compare whole transcripts.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

class Console {
public:
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;

    // printf-style formatting in the "C" locale, then write().
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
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
