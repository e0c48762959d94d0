// The lines tintlimb-ctl sends and reads, as text: which script lines the
// server answers, cutting a byte stream into lines, the one command of the
// command line, the secret of a token file, and answers made safe to print.
// No sockets here; the shell in ctl/control_link.cpp moves the bytes.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "control/control_line.h"

// The longest line the control port takes before its line feed; a longer one
// is answered "error toolong" whatever it holds.
constexpr std::size_t kLongestLine = kLongestControlLine;

// True when the server answers this line (given without its line feed). A
// carriage return at its end is not part of it; a line of nothing but spaces
// and tabs, or whose first other character is '#', gets no answer. A line
// longer than kLongestLine always gets one.
bool line_gets_answer(std::string_view line);

// One line cut from a stream, without its line feed. A line longer than the
// splitter's limit keeps only limit + 1 bytes (enough to stay too long) and is
// marked cut; the rest of it up to its line feed is dropped.
struct CutLine {
    std::string text;
    bool cut = false;
};

class StreamLines {
public:
    explicit StreamLines(std::size_t longest) : longest_(longest) {}

    // The lines that these bytes complete, in order.
    std::vector<CutLine> feed(std::string_view bytes);

    // At the end of the stream: the last line when it had no line feed.
    bool has_rest() const { return started_; }
    CutLine take_rest();

private:
    std::size_t longest_;
    CutLine current_;
    bool started_ = false;
};

// The words of the command line joined with single spaces into the one
// command to send, or a reason why they make no command.
struct OneCommand {
    std::string line;
    std::string problem;  // empty when line is good
};
OneCommand join_command_words(const std::vector<std::string>& words);

// The secret of a token file: its first line without the line feed (and a
// carriage return before it), 16 to 256 printable ASCII bytes. The problem
// never repeats any of the file's bytes.
struct SecretRead {
    std::string secret;
    std::string problem;  // empty when secret is good
};
SecretRead read_secret(std::istream& file);
SecretRead read_secret_file(const std::string& path);

// text with every byte outside printable ASCII written as \xHH, so that an
// answer can never send control sequences to the user's terminal.
std::string printable_text(std::string_view text);

// argv[1 ..] with a "--" put before the first word that is not an option or
// an option's value: the command's words (such as "-30" in "turn 1 -30") are
// never read as options. options_with_values are those that take a value.
std::vector<std::string> end_options_at_command(int argc, const char* const* argv,
                                                const std::vector<std::string>& options_with_values);
