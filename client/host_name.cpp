/*
 * Extracts one word, with a fallback when the extraction fails.
 */
#include "client/host_name.h"

std::string read_host_name(std::istream& in) {
    std::string word;
    if (in >> word) return word;
    return "localhost";
}
