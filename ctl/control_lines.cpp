/*
 * Holds the text rules of the client: which lines are answered, how bytes become lines, and what
 * makes a usable command or secret. line_gets_answer is the shared test, and join_command_words
 * uses it to refuse a command that would get no answer. StreamLines carries an unfinished line
 * from one feed to the next, so the pieces of a stream must be fed in order. The functions that
 * can refuse their input return a reason as text, empty on success.
 */
#include "ctl/control_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr std::size_t kShortestSecret = 16;
constexpr std::size_t kLongestSecret = 256;

// Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7e.
bool is_printable(char c) { return c >= 0x20 && c <= 0x7e; }

std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool line_gets_answer(std::string_view line) {
    // Measured with the carriage return still on, and before looking for '#', so even an overlong
    // comment counts as answered.
    if (line.size() > kLongestLine) return true;
    line = without_carriage_return(line);
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] != '#';
}

std::vector<CutLine> StreamLines::feed(std::string_view bytes) {
    std::vector<CutLine> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Cannot wrap below zero, as the kept text never grows past longest_ + 1. With a limit of
        // 4, "abcdef" finds room for 5, keeps "abcde" and is marked cut.
        const std::size_t room = longest_ + 1 - current_.text.size();
        current_.text.append(piece.substr(0, room));
        if (piece.size() > room || current_.text.size() > longest_) current_.cut = true;
        // Reset by take_rest when the line feed is found, so it stays true only if bytes followed
        // the last line feed.
        started_ = true;
        if (end == std::string_view::npos) break;
        lines.push_back(take_rest());
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

CutLine StreamLines::take_rest() {
    CutLine line = std::move(current_);
    current_ = CutLine{};
    started_ = false;
    return line;
}

OneCommand join_command_words(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        // A line feed inside a word would reach the server as two commands while only one answer
        // is expected.
        if (word.find_first_of("\r\n") != std::string::npos) return {"", "a command's words may not hold a line break"};
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (line.size() > kLongestLine)
        return {"", "the command is longer than " + std::to_string(kLongestLine) + " bytes"};
    if (!line_gets_answer(line)) return {"", "the command is blank or a comment, which the server does not answer"};
    return {line, ""};
}

SecretRead read_secret(std::istream& file) {
    std::string line;
    char c;
    // Reads no further than one byte past the longest secret: nothing beyond
    // the first line is ever read.
    while (line.size() <= kLongestSecret + 1 && file.get(c) && c != '\n') line += c;
    if (file.bad()) return {"", "it cannot be read"};
    // A 256-byte secret with its carriage return is 257 bytes; a line of 258 is too long either
    // way and is left as it is.
    if (!line.empty() && line.back() == '\r' && line.size() <= kLongestSecret + 1) line.pop_back();
    const bool printable = std::all_of(line.begin(), line.end(), is_printable);
    if (line.size() < kShortestSecret || line.size() > kLongestSecret || !printable)
        return {"", "its first line must hold the secret: 16 to 256 printable ASCII characters"};
    return {line, ""};
}

SecretRead read_secret_file(const std::string& path) {
    // Cleared so that the message below cannot show an error left by some earlier call.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return {"", "cannot read " + path + ": " + std::strerror(errno)};
    SecretRead read = read_secret(file);
    if (!read.problem.empty()) read.problem = "cannot use " + path + ": " + read.problem;
    return read;
}

std::string printable_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (is_printable(c)) {
            shown += c;
        } else {
            // Four characters and the terminating zero: the escape byte becomes \x1B. The cast
            // keeps bytes from 0x80 up from being widened as negative numbers, which would print
            // more than two digits.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            shown += escaped;
        }
    }
    return shown;
}

std::vector<std::string> end_options_at_command(int argc, const char* const* argv,
                                                const std::vector<std::string>& options_with_values) {
    std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") break;
        // A lone "-" or an empty word counts as the start of the command.
        if (word.size() < 2 || word[0] != '-') {
            // If --port takes a value, "--port 7000 turn 1 -30" becomes "--port 7000 -- turn 1
            // -30". The insertion may move the strings, so word must not be used after it.
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), "--");
            break;
        }
        const bool takes_value =
            std::find(options_with_values.begin(), options_with_values.end(), word) != options_with_values.end();
        if (takes_value) ++i;  // its value, whatever it looks like
    }
    return words;
}
