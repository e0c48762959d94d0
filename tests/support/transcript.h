// Reading a console transcript back: the joint turns the arm programs report
// with "rotate %f along %d axis", in the order they were made. The server's
// and the client's axis 0..2 turn joints 1..3; the painter's 0..2 its base,
// joint 1 and joint 2.
#pragma once

#include <regex>
#include <string>
#include <vector>

struct Turn {
    double degrees;
    int axis;
};

inline std::vector<Turn> turns_in(const std::string& transcript) {
    static const std::regex line(R"(rotate (-?[0-9.]+) along ([0-9]) axis)");
    std::vector<Turn> turns;
    for (std::sregex_iterator it(transcript.begin(), transcript.end(), line), end; it != end; ++it)
        turns.push_back({std::stod((*it)[1]), std::stoi((*it)[2])});
    return turns;
}
