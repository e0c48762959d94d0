/*
 * Recognises the lines that moves print, by prefix, whole text or shape, so that a quiet console
 * can drop them. The wording is matched literally, so a message changed where it is printed must
 * be changed here too.
 */
#include "server/quiet_console.h"

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The state echoed as its message: five numbers, each followed by a space,
// the last 0 or 1 (format_joint_state), and no line feed.
bool is_message_echo(std::string_view text) {
    int fields = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t space = text.find(' ', i);
        // Refuses a last field without its space, and an empty field such as two spaces in a row
        // make.
        if (space == std::string_view::npos || space == i) return false;
        for (std::size_t j = i; j < space; ++j) {
            const char c = text[j];
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
        }
        if (++fields == 5) {
            const std::string_view last = text.substr(i, space - i);
            // "10 20 30 0.5 1 " passes: the fifth field's space is the final character and the
            // field is 1.
            return space + 1 == text.size() && (last == "0" || last == "1");
        }
        i = space + 1;
    }
    return false;
}

}  // namespace

bool is_move_line(std::string_view text) {
    for (std::string_view prefix : {"rotate ", "added in drawing ", "pos : ", "Recieved ", "THes "})
        if (starts_with(text, prefix)) return true;
    if (text == "Begin painting\n" || text == "End painting\n") return true;
    if (starts_with(text, "Sent ") && text.size() > 7 && text.substr(text.size() - 7) == " bytes\n") return true;
    return is_message_echo(text);
}
