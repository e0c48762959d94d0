/*
 * Rewrites received bytes as text that a terminal displays instead of obeying.
 */
#include "client/terminal_echo.h"

std::string escape_for_terminal(const char* bytes, int count) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside hex.
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte <= 0x7e) {
            shown += static_cast<char>(byte);
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0x0f];
        }
    }
    return shown;
}
