/*
 * Creates files under time-stamped names and writes them completely, giving system errors back as
 * text. create_dated_file asks dated_file_name for one candidate after another until an open
 * succeeds.
 */
#include "platform/file_writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kMostAttempts = 1000;
}  // namespace

std::string dated_file_name(const std::string& prefix, std::time_t when, int attempt, const std::string& extension) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = prefix + "-" + stamp;
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name + extension;
}

DatedFile create_dated_file(const std::string& directory, const std::string& prefix, const std::string& extension,
                            std::time_t when) {
    DatedFile made;
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        made.file = dated_file_name(prefix, when, attempt, extension);
        made.path = directory == "." ? made.file : directory + "/" + made.file;
        // O_EXCL makes the test for an existing file and the creation one step, so two programs
        // cannot both get the same name.
        made.fd = ::open(made.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (made.fd >= 0) return made;
        // Another number helps only against a taken name; an error such as a missing directory
        // would come back each time.
        if (errno != EEXIST) {
            made.reason = std::strerror(errno);
            return made;
        }
    }
    made.reason = "every numbered name is taken";
    return made;
}

bool write_all(int fd, std::string_view bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, since trying again could loop forever.
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
