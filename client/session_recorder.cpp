/*
 * Appends recording lines to a file descriptor that the recorder owns from open until its
 * destructor closes it. The record calls only format their line; write_line writes it and
 * remembers the first failure.
 */
#include "client/session_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_writing.h"
#include "wire/session_recording.h"

std::unique_ptr<SessionRecorder> SessionRecorder::open(const std::string& path, bool overwrite, std::string& error) {
    // O_EXCL refuses an existing path in the same step that creates the file, so no other process
    // can slip one in between.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = errno == EEXIST ? "the file exists (give --force to overwrite it)" : std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<SessionRecorder>(new SessionRecorder(fd));
}

SessionRecorder::~SessionRecorder() { ::close(fd_); }

bool SessionRecorder::record(uint64_t ms, std::string_view message, std::string& error) {
    return write_line(format_recording_line(ms, message), error);
}

bool SessionRecorder::record_dots(uint64_t ms, const std::vector<CanvasPoint>& dots, std::string& error) {
    return write_line(format_dot_line(ms, dots), error);
}

bool SessionRecorder::record_clear(uint64_t ms, std::string& error) { return write_line(format_clear_line(ms), error); }

bool SessionRecorder::write_line(const std::string& line, std::string& error) {
    // A failed write may have left part of a line, and another line must not be joined to it.
    if (failed_) return false;
    if (!write_all(fd_, line, error)) {
        failed_ = true;
        return false;
    }
    return true;
}
