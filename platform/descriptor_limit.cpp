/*
 * Works out the highest soft limit the process may ask for and sets it, returning failures in the
 * result.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// The kernel's ceiling for one process (fs.nr_open), used when the hard
// limit is unlimited; setrlimit refuses anything above it.
rlim_t kernel_open_file_ceiling() {
    std::ifstream file("/proc/sys/fs/nr_open");
    unsigned long long ceiling = 0;
    // When the file is absent or unreadable, the extraction fails and 1048576 is used instead.
    if (file >> ceiling && ceiling > 0) return static_cast<rlim_t>(ceiling);
    return 1024 * 1024;
}

}  // namespace

DescriptorLimit raise_descriptor_limit() {
    DescriptorLimit result;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        result.raised = false;
        result.failure = std::strerror(errno);
        return result;
    }
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kernel_open_file_ceiling() : limit.rlim_max;
    result.hard = limit.rlim_max == RLIM_INFINITY ? wanted : limit.rlim_max;
    result.soft = limit.rlim_cur;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return result;
    rlimit raised = limit;
    // The copy changes the soft limit alone; a lowered hard limit could not be raised again
    // without privilege.
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        result.raised = false;
        // result.soft still holds the earlier limit, which stays in force.
        result.failure = std::strerror(errno);
        return result;
    }
    result.soft = wanted;
    return result;
}
