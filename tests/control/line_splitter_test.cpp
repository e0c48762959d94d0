// Cutting a controller's bytes into lines, however they arrive, and dropping
// lines over the limit while answering each once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/line_splitter.h"

namespace {

std::vector<std::string> take_all(LineSplitter& splitter) {
    std::vector<std::string> lines;
    while (std::optional<SplitLine> line = splitter.next()) lines.push_back(line->too_long ? "<too long>" : line->text);
    return lines;
}

TEST(LineSplitter, LinesComeWholeHoweverTheBytesAreCut) {
    const std::string bytes = "state\nmoveto 1 2\r\n\npath 1,2\n";
    for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
        LineSplitter splitter;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < bytes.size(); i += cut) {
            splitter.feed(std::string_view(bytes).substr(i, cut));
            for (const std::string& line : take_all(splitter)) lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"state", "moveto 1 2\r", "", "path 1,2"})) << "cut " << cut;
        EXPECT_EQ(splitter.held(), 0u);
    }
}

TEST(LineSplitter, ALongLineIsReportedOnceAndDroppedToItsLineFeed) {
    LineSplitter splitter(8);
    splitter.feed("12345678\n");  // exactly the limit
    EXPECT_EQ(take_all(splitter), std::vector<std::string>{"12345678"});

    // Over the limit within one feed.
    splitter.feed("123456789\nstate\n");
    EXPECT_EQ(take_all(splitter), (std::vector<std::string>{"<too long>", "state"}));

    // Over the limit before its line feed has come: reported at once, and
    // nothing of it is kept while the rest streams in.
    splitter.feed("abcdefghij");
    EXPECT_EQ(take_all(splitter), std::vector<std::string>{"<too long>"});
    EXPECT_EQ(splitter.held(), 0u);
    for (int i = 0; i < 100; ++i) {
        splitter.feed("more bytes of the same line ");
        EXPECT_TRUE(take_all(splitter).empty());
        EXPECT_EQ(splitter.held(), 0u);
    }
    splitter.feed(" end\nhome\n");
    EXPECT_EQ(take_all(splitter), std::vector<std::string>{"home"});
}

}  // namespace
