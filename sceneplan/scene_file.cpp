/*
 * Turns the text of a scene into a checked Scene with a list of faults, and writes a Scene back
 * out under a dated name. readScene cuts the stream into lines and hands them in order to one
 * SceneReader. There a line is tested for length, then for text, then split into fields, parsed as
 * integers and matched to its record, and the first test that fails supplies the line's single
 * fault. The reader's line numbers and faulty flags, shared by these steps, decide which later
 * checks still make sense. finish comes once, after the last line, for the checks that need the
 * whole file.
 */
#include "sceneplan/scene_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/file_writing.h"

namespace {

std::string hexByte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", c);
    return text;
}

// Empty when the line is text: printable ASCII, tabs, and well-formed UTF-8.
std::string notText(const std::string& line) {
    // i moves on by whole UTF-8 sequences, so each pass starts at a lead byte; a stray
    // continuation byte such as 0x80 gets length 0 and is refused.
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        std::size_t length = 1;
        if (c >= 0x80) {
            // 0xc0 and 0xc1 could only begin overlong forms, and bytes above 0xf4 would pass the
            // end of Unicode, so neither counts as a lead byte.
            length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
            // The sequence must fit in the line before its continuation bytes are read, or line[i
            // + k] would run past the end.
            bool wellFormed = length != 0 && i + length <= line.size();
            for (std::size_t k = 1; wellFormed && k < length; ++k)
                wellFormed = (static_cast<unsigned char>(line[i + k]) & 0xc0) == 0x80;
            // The byte named is the lead byte, even when a later one is at fault, and columns
            // count bytes: after one two-byte character the next column is 3.
            if (!wellFormed) return "not text: byte " + hexByte(c) + " in column " + std::to_string(i + 1);
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return "not text: byte " + hexByte(c) + " in column " + std::to_string(i + 1);
        }
        i += length;
    }
    return "";
}

// Splits at spaces and tabs up to the first '#'. Without a '#', find gives npos and substr takes
// the whole line. No field is ever empty, however many blanks stand together: "goal 3  4#x" gives
// goal, 3, 4.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line.substr(0, line.find('#'))) {
        if (c == ' ' || c == '\t') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// An optional '-' and decimal digits that fit in 32 bits.
std::optional<int32_t> integerOf(const std::string& text, std::string& reason) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" ends here. The comma sets reason first and then returns nullopt.
    if (i == text.size()) return reason = "not a number: '" + text + "'", std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return reason = "not a number: '" + text + "'", std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value cannot overflow 64 bits however long the field is. The
        // bound is one above INT32_MAX to let -2147483648 through; the same digits without the
        // sign are refused after the loop.
        if (value > 2147483648LL) return reason = "number out of range: '" + text + "'", std::nullopt;
    }
    if (text[0] == '-') value = -value;
    if (value > INT32_MAX) return reason = "number out of range: '" + text + "'", std::nullopt;
    return static_cast<int32_t>(value);
}

struct RecordKind {
    const char* name;
    const char* form;  // for the missing-field message
    // How many integers must follow the name, neither fewer nor more.
    std::size_t numbers;
};

// A new kind needs its own branch in SceneReader::check as well: whatever is not a workspace, an
// obstacle or a start is stored there as the goal.
const RecordKind kRecords[] = {{"workspace", "workspace W H", 2},
                               {"obstacle", "obstacle LEFT TOP RIGHT BOTTOM", 4},
                               {"start", "start X Y", 2},
                               {"goal", "goal X Y", 2}};

class SceneReader {
public:
    explicit SceneReader(StartAndGoal startAndGoal) : startAndGoal_(startAndGoal) {}

    // Takes one line (without its end); false once kMostFaults faults are
    // found. A faulty line is left out of the scene.
    bool take(const std::string& line) {
        check(line);
        return reading_.faults.size() < kMostFaults;
    }

    // cut: reading stopped before the end of the file.
    SceneReading finish(bool cut) {
        // After an early stop, a record that seems missing may stand in the unread rest, so the
        // whole-file checks are left out.
        if (!cut) checkWhole();
        std::stable_sort(reading_.faults.begin(), reading_.faults.end(), [](const SceneFault& a, const SceneFault& b) {
            return a.line < b.line;
        });
        // Happens when the last line brought the count to 20 and checkWhole then added more.
        if (reading_.faults.size() > kMostFaults) {
            reading_.faults.resize(kMostFaults);
            cut = true;
        }
        reading_.stopped = cut;
        reading_.obstacleLines = obstacleLines_;
        reading_.ok = reading_.faults.empty();
        if (!reading_.ok) {
            reading_.line = reading_.faults.front().line;
            reading_.reason = reading_.faults.front().reason;
        }
        return reading_;
    }

private:
    // What only the whole file can tell: a record missing, a point inside an obstacle.
    void checkWhole() {
        const int last = std::max(lineNumber_, 1);
        // What was left out with a faulty line is not missing as well.
        if (workspaceLine_ == 0 && !workspaceFaulty_) failAt(last, "no workspace");
        // Start and goal may be left out, and may lie anywhere, where they are not used.
        if (startAndGoal_ == StartAndGoal::optional) return;
        if (startLine_ == 0 && !faultyStart_) failAt(last, "no start");
        if (goalLine_ == 0 && !faultyGoal_) failAt(last, "no goal");
        for (const auto& [p, line, what] : {std::tuple{reading_.scene.start, startLine_, "start"},
                                            std::tuple{reading_.scene.goal, goalLine_, "goal"}}) {
            // Missing or left out: there is no position to test.
            if (line == 0) continue;
            for (std::size_t k = 0; k < reading_.scene.obstacles.size(); ++k) {
                if (strictlyInside(reading_.scene.obstacles[k], p)) {
                    failAt(line,
                           std::string(what) + " inside the obstacle on line " + std::to_string(obstacleLines_[k]));
                    // One fault for each point is enough, even where obstacles overlap.
                    break;
                }
            }
        }
    }

    // One line's record, or false after noting its fault.
    bool check(const std::string& line) {
        // Blank and comment lines count too, so the numbers match those of the file.
        ++lineNumber_;
        // Comes first because readScene keeps only the front of a line that is too long.
        if (line.size() > kLongestLine) return fail("line longer than " + std::to_string(kLongestLine) + " bytes");
        const std::string text = notText(line);
        if (!text.empty()) return fail(text);
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty()) return true;

        const RecordKind* kind = nullptr;
        for (const RecordKind& k : kRecords)
            if (fields[0] == k.name) kind = &k;
        if (kind == nullptr) return fail("unknown record '" + fields[0] + "'");
        std::vector<int32_t> numbers;
        std::string reason;
        // Stops at the expected count, so that "start 1 2 x" is reported as an extra field and not
        // as a bad number.
        for (std::size_t k = 1; k < fields.size() && k <= kind->numbers; ++k) {
            const std::optional<int32_t> n = integerOf(fields[k], reason);
            if (!n) return failRecord(kind->name, reason);
            numbers.push_back(*n);
        }
        if (numbers.size() < kind->numbers)
            return failRecord(kind->name, "missing field: expected '" + std::string(kind->form) + "'");
        if (fields.size() > kind->numbers + 1)
            return failRecord(kind->name, "extra field '" + fields[kind->numbers + 1] + "'");

        const std::string name = kind->name;
        if (name == "workspace") return workspace(numbers[0], numbers[1]);
        // The flag set here also turns off the bounds checks for the rest of the file. A proper
        // workspace line further on is still taken.
        if (workspaceLine_ == 0 && !workspaceFaulty_) {
            // Said once; the records that follow are still checked, except
            // against the workspace.
            workspaceFaulty_ = true;
            noteFaulty(name);
            return fail("no workspace: the first record must be 'workspace W H'");
        }
        if (name == "obstacle") return obstacle({numbers[0], numbers[1], numbers[2], numbers[3]});
        // Passes the matching line member by reference; point both tests it for a repeat and sets
        // it.
        return point(name, {numbers[0], numbers[1]}, name == "start" ? startLine_ : goalLine_);
    }

    bool workspace(int32_t width, int32_t height) {
        // The first workspace stands, and its bounds stay in force.
        if (workspaceLine_ != 0)
            return fail("a second workspace (the first is on line " + std::to_string(workspaceLine_) + ")");
        if (width < 1 || width > kLargestWorkspace || height < 1 || height > kLargestWorkspace)
            return failRecord("workspace",
                              "workspace size out of range: W and H must be 1 to " + std::to_string(kLargestWorkspace));
        workspaceLine_ = lineNumber_;
        reading_.scene.width = width;
        reading_.scene.height = height;
        return true;
    }

    bool obstacle(const Obstacle& o) {
        if (reading_.scene.obstacles.size() == kMostObstacles)
            return fail("more than " + std::to_string(kMostObstacles) + " obstacles");
        // Equal sides fail as well: LEFT 5 and RIGHT 5 enclose nothing.
        if (!(o.left < o.right && o.top < o.bottom))
            return fail("empty or inverted obstacle: LEFT < RIGHT and TOP < BOTTOM are needed");
        // Without a sound workspace there is no size to compare with, and every obstacle would add
        // a misleading fault.
        if (!workspaceFaulty_ && !reachesWorkspace(reading_.scene, o))
            return fail("obstacle entirely outside the workspace");
        reading_.scene.obstacles.push_back(o);
        // Must grow together with scene.obstacles, since checkWhole looks up an obstacle's line by
        // the same index.
        obstacleLines_.push_back(lineNumber_);
        return true;
    }

    bool point(const std::string& name, Position p, int& line) {
        if (line != 0) return fail("a second " + name + " (the first is on line " + std::to_string(line) + ")");
        if (!workspaceFaulty_ && !withinWorkspace(reading_.scene, p))
            return failRecord(name, name + " outside the workspace");
        // Set only after the checks have passed, so a nonzero line means the point is in the
        // scene; after a faulty start, a later good one is still accepted.
        line = lineNumber_;
        (name == "start" ? reading_.scene.start : reading_.scene.goal) = p;
        return true;
    }

    bool fail(const std::string& reason) {
        failAt(lineNumber_, reason);
        return false;
    }

    void failAt(int line, const std::string& reason) { reading_.faults.push_back({line, reason}); }

    // For faults that cost the scene this record; plain fail is for those where an earlier one
    // still stands or nothing would be reported missing.
    bool failRecord(const std::string& name, const std::string& reason) {
        noteFaulty(name);
        return fail(reason);
    }

    // A record of this kind was written but left out: nothing that depends
    // on it is reported missing.
    void noteFaulty(const std::string& name) {
        // A bad workspace line after a good one must not switch off the bounds checks, so it is
        // noted only while none has been accepted.
        if (name == "workspace" && workspaceLine_ == 0) workspaceFaulty_ = true;
        if (name == "start") faultyStart_ = true;
        if (name == "goal") faultyGoal_ = true;
    }

    SceneReading reading_;
    bool workspaceFaulty_ = false;
    bool faultyStart_ = false;
    bool faultyGoal_ = false;
    int lineNumber_ = 0;
    // This and the next two are 0 until such a record is accepted, so they serve as "have one"
    // flags too.
    int workspaceLine_ = 0;
    int startLine_ = 0;
    int goalLine_ = 0;
    std::vector<int> obstacleLines_;
    StartAndGoal startAndGoal_;
};

}  // namespace

SceneReading readScene(std::istream& in, StartAndGoal startAndGoal) {
    SceneReader reader(startAndGoal);
    std::string line;
    bool more = true;
    std::istreambuf_iterator<char> at(in), end;
    while (more && at != end) {
        // At most one byte past the longest line is kept: enough to know it is too long.
        line.clear();
        for (; at != end && *at != '\n'; ++at)
            if (line.size() <= kLongestLine + 1) line += *at;
        // Steps over the '\n'. A newline at the very end therefore starts no further, empty line.
        if (at != end) ++at;
        // A line of 4096 bytes ending in "\r\n" arrives with 4097 and is back within the limit
        // here. At 4098 the buffer may have been cut, so its last '\r' need not be the line's end,
        // and the line is too long either way.
        if (!line.empty() && line.back() == '\r' && line.size() <= kLongestLine + 1) line.pop_back();
        more = reader.take(line);
    }
    // If the last fault allowed fell on the last line, nothing was left unread and the whole-file
    // checks still run.
    return reader.finish(!more && at != end);
}

SceneReading readSceneFile(const std::string& path, StartAndGoal startAndGoal) {
    // Binary mode leaves the bytes as they are, so '\r' and the byte columns come out the same on
    // every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SceneReading reading;
        reading.reason = std::string("cannot open: ") + std::strerror(errno);
        reading.faults.push_back({0, reading.reason});
        return reading;
    }
    return readScene(in, startAndGoal);
}

std::string readingError(const std::string& file, const SceneReading& reading) {
    if (reading.line == 0) return file + ": " + reading.reason;
    return file + ":" + std::to_string(reading.line) + ": " + reading.reason;
}

std::vector<std::string> readingErrors(const std::string& file, const SceneReading& reading) {
    std::vector<std::string> lines;
    for (const SceneFault& fault : reading.faults) {
        // Wraps each fault as a reading of its own so that readingError alone decides the format.
        SceneReading one;
        one.line = fault.line;
        one.reason = fault.reason;
        lines.push_back(readingError(file, one));
    }
    if (reading.stopped) lines.push_back(file + ": stopped after " + std::to_string(reading.faults.size()) + " faults");
    return lines;
}

std::string formatScene(const Scene& scene) {
    std::ostringstream out;
    // Goes first because check refuses records that come before the workspace.
    out << "workspace " << scene.width << " " << scene.height << "\n";
    for (const Obstacle& o : scene.obstacles)
        out << "obstacle " << o.left << " " << o.top << " " << o.right << " " << o.bottom << "\n";
    out << "start " << scene.start.x << " " << scene.start.y << "\n";
    out << "goal " << scene.goal.x << " " << scene.goal.y << "\n";
    return out.str();
}

// Prefix and suffix must stay the same as those saveScene passes to create_dated_file.
std::string sceneFileName(std::time_t when, int attempt) {
    return dated_file_name("pathplanner", when, attempt, ".scene");
}

SceneSaving saveScene(const Scene& scene, std::time_t when, const std::string& directory) {
    SceneSaving saving;
    const DatedFile made = create_dated_file(directory, "pathplanner", ".scene", when);
    // Filled in before the failure test, since savingReport names the file in either case.
    saving.file = made.file;
    if (made.fd < 0) {
        saving.reason = made.reason;
        return saving;
    }
    write_all(made.fd, formatScene(scene), saving.reason);
    // close can report a write error that only shows up late. It runs even after a failed write,
    // to release the descriptor, but does not replace the earlier reason.
    if (::close(made.fd) != 0 && saving.reason.empty()) saving.reason = std::strerror(errno);
    // From here an empty reason is what marks success.
    if (!saving.reason.empty()) {
        ::unlink(made.path.c_str());
        return saving;
    }
    saving.saved = true;
    return saving;
}

std::string savingReport(const SceneSaving& saving) {
    return saving.saved ? "Saved " + saving.file : "Could not save " + saving.file + ": " + saving.reason;
}
