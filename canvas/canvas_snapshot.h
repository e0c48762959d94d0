// Saving what a window shows as a PNG file in the working directory, named
// after the program and the moment: tintlimb-<program>-YYYYMMDD-HHMMSS.png,
// with -1, -2 ... before ".png" when that name is taken. An existing file is
// never overwritten.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};

// The name for the attempt-th try (0: no number) at local time `when`.
std::string snapshot_name(const std::string& program, std::time_t when, int attempt);

struct SnapshotOutcome {
    bool saved = false;
    std::string file;    // the name written, or the one that could not be
    std::string reason;  // why not, when not saved
};

// Writes the picture under the first free name in the directory (created
// exclusively, so two saves in one second, or another program's file, are
// never overwritten). A failure leaves no partial file behind.
SnapshotOutcome save_snapshot(const RgbPicture& picture, const std::string& program, std::time_t when,
                              const std::string& directory = ".");

// The console line for the outcome: "Saved <file>" or "Could not save <file>: <reason>".
std::string snapshot_report(const SnapshotOutcome& outcome);
