/*
 * Picks the path of a data file by testing which candidate can be read.
 */
#include "platform/data_files.h"

#include <unistd.h>

#include <cstdlib>

#ifndef TINTLIMB_DATA_DIR
#error "TINTLIMB_DATA_DIR is set by the build"
#endif

const char* installed_data_dir() {
    const char* chosen = std::getenv("TINTLIMB_DATA_DIR");
    return chosen != nullptr && *chosen != '\0' ? chosen : TINTLIMB_DATA_DIR;
}

std::string locate_data_file(const std::string& name, const std::string& data_dir) {
    // An empty data_dir must stop here, or the joined path would start at the root folder.
    if (::access(name.c_str(), R_OK) == 0 || data_dir.empty()) return name;
    const std::string installed = data_dir + "/" + name;
    return ::access(installed.c_str(), R_OK) == 0 ? installed : name;
}
