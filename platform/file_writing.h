// Writing files: names after the moment that never replace an existing file,
// and a write that goes on until every byte is written.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// PREFIX-YYYYMMDD-HHMMSS plus the extension (".png") at local time `when`,
// with -1, -2 ... before the extension for the attempt-th try (0: no number).
std::string dated_file_name(const std::string& prefix, std::time_t when, int attempt, const std::string& extension);

struct DatedFile {
    int fd = -1;         // open for writing, the caller's to close; -1 when none was made
    std::string file;    // the name made, or the one that could not be
    std::string path;    // the file within the directory
    std::string reason;  // why none was made
};

// Creates the first free dated name in the directory, exclusively, so that
// two saves in one second, or another program's file, are never overwritten.
// Gives up after 1000 names, or at the first error other than a taken name.
DatedFile create_dated_file(const std::string& directory, const std::string& prefix, const std::string& extension,
                            std::time_t when);

// Writes every byte, again after a partial write or a signal. False with the
// reason when the file takes no more.
bool write_all(int fd, std::string_view bytes, std::string& reason);
