// The process's limit of open descriptors: every viewer, page and controller
// holds one, so the server asks for all it may have before it listens.
#pragma once

#include <cstdint>
#include <string>

struct DescriptorLimit {
    uint64_t soft = 0;  // the limit in force afterwards
    uint64_t hard = 0;
    bool raised = true;   // false: the soft limit could not be raised to the hard one
    std::string failure;  // why, when not raised
};

// Raises the soft limit to the hard limit (an unlimited hard limit: as far as
// the kernel allows open files at all).
DescriptorLimit raise_descriptor_limit();

// Below this soft limit a failure to raise it is worth a console line.
constexpr uint64_t kLowDescriptorLimit = 4096;
