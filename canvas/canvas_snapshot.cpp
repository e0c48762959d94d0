/*
 * Encodes an RGB picture as a PNG in a newly created dated file and words the outcome as one line.
 * save_snapshot checks the picture, has create_dated_file open the file, wraps its descriptor in a
 * stream and passes that to write_png. It counts as saved only once encoding, flush and close have
 * all succeeded.
 */
#include "canvas/canvas_snapshot.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/file_writing.h"

namespace {

// libpng reports errors by longjmp; everything that needs freeing is freed by
// the caller after the jump, and no C++ object lives across the setjmp.
bool write_png(std::FILE* file, const RgbPicture& picture, std::string& reason) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        reason = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called; a libpng error in any call below jumps back here with a
    // nonzero value, so one branch cleans up for both cases.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        reason = "the PNG encoder failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png,
                 info,
                 static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height),
                 8,
                 PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at width 950 a row takes 2850 bytes, so row 2 starts at
    // byte 5700.
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + static_cast<std::size_t>(y) * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string snapshot_name(const std::string& program, std::time_t when, int attempt) {
    return dated_file_name("tintlimb-" + program, when, attempt, ".png");
}

SnapshotOutcome save_snapshot(const RgbPicture& picture, const std::string& program, std::time_t when,
                              const std::string& directory) {
    SnapshotOutcome outcome;
    // write_png reads height rows of width * 3 bytes unchecked, so a 2 x 2 picture must hold
    // exactly 12.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) {
        outcome.file = snapshot_name(program, when, 0);
        outcome.reason = "there is no picture to save";
        return outcome;
    }
    const DatedFile made = create_dated_file(directory, "tintlimb-" + program, ".png", when);
    outcome.file = made.file;
    if (made.fd < 0) {
        outcome.reason = made.reason;
        return outcome;
    }
    std::FILE* file = ::fdopen(made.fd, "wb");
    if (!file) {
        // The reason is taken before close and unlink, which may change errno. Without a stream,
        // the descriptor must be closed here.
        outcome.reason = std::strerror(errno);
        ::close(made.fd);
        ::unlink(made.path.c_str());
        return outcome;
    }
    bool written = write_png(file, picture, outcome.reason);
    if (std::fflush(file) != 0 && written) {
        outcome.reason = std::strerror(errno);
        written = false;
    }
    // fclose comes first in the test so that it runs even after a failed write; testing written
    // keeps the earliest reason.
    if (std::fclose(file) != 0 && written) {
        outcome.reason = std::strerror(errno);
        written = false;
    }
    if (!written) {
        ::unlink(made.path.c_str());
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}

std::string snapshot_report(const SnapshotOutcome& outcome) {
    return outcome.saved ? "Saved " + outcome.file : "Could not save " + outcome.file + ": " + outcome.reason;
}
