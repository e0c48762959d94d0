/*
 * Exercises PictureLog with small hand-built states: how they are numbered, what a clear leaves of
 * the picture, and what trim drops. The helpers put an index into each painted state's texts, so
 * two states mixed up show as different strings. States and dots are numbered from zero in the
 * order of the appends, and the tests look them up by those numbers before and after trimming.
 */
#include "hub/picture_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/viewer_stream.h"

// GoogleTest finds this by argument-dependent lookup when a failure prints a CanvasPoint. It stays
// outside the unnamed namespace, which would give it internal linkage.
void PrintTo(const CanvasPoint& dot, std::ostream* out);

namespace {

HubState move(int k, std::vector<CanvasPoint> dots = {}) {
    return {"old " + std::to_string(k) + " ", "exact " + std::to_string(k) + " ", std::move(dots)};
}

// A clear has empty texts and no dots, yet it takes a sequence number like any other state.
HubState clear() {
    HubState state;
    state.clear = true;
    return state;
}

constexpr std::size_t kNoBudget = 1u << 30;

}  // namespace

TEST(PictureLog, NumbersEachStateAndEncodesItsDotsOnce) {
    PictureLog log(kNoBudget);
    log.append(move(0, {{1, 2}, {3, 4}}));
    log.append(clear());
    log.append(move(2, {{5, 6}}));
    ASSERT_EQ(log.next_sequence(), 3u);
    EXPECT_EQ(log.logged(3), nullptr);

    std::string dots;
    append_dot_token(dots, {1, 2});
    append_dot_token(dots, {3, 4});
    const LoggedState& first = *log.logged(0);
    EXPECT_EQ(first.legacy_text, "old 0 ");
    EXPECT_EQ(first.live_text, "exact 0 " + dots);
    // The range is half-open: state 0 holds dots 0 and 1. The clear uses up no dot number, so
    // state 2 begins at dot 2.
    EXPECT_EQ(first.dots_begin, 0u);
    EXPECT_EQ(first.dots_end, 2u);
    EXPECT_TRUE(log.logged(1)->clear);
    EXPECT_EQ(log.logged(1)->live_text, "");
    EXPECT_EQ(log.logged(2)->dots_begin, 2u);

    EXPECT_EQ(log.picture(), (std::vector<CanvasPoint>{{5, 6}})) << "only what was painted since the clear";
    EXPECT_EQ(log.picture_start(), 2u);
    EXPECT_EQ(log.clears(), 1u);
    EXPECT_EQ(log.current_pose(), "exact 2 ");
    EXPECT_EQ(log.dot(0), (CanvasPoint{1, 2})) << "kept while a logged state holds it";
    EXPECT_EQ(log.stale_dots(), 2u);
}

// What a trim keeps: the states from the oldest needed on, never fewer than
// the latest, and the dots from before a clear only while a kept state holds
// them.
TEST(PictureLog, TrimKeepsWhatIsNeededAndTheLatestState) {
    PictureLog log(kNoBudget);
    log.append(move(0, {{1, 1}, {2, 2}}));
    log.append(move(1));
    log.append(clear());
    log.append(move(3, {{3, 3}}));
    // The budget is far off, yet a trim is wanted; that ends once trim(1) has dropped state 0 and
    // its two dots.
    EXPECT_TRUE(log.wants_trim());

    log.trim(1);
    EXPECT_EQ(log.logged(0), nullptr);
    EXPECT_NE(log.logged(1), nullptr);
    EXPECT_EQ(log.stale_dots(), 0u) << "the state that painted them is gone";
    EXPECT_EQ(log.picture(), (std::vector<CanvasPoint>{{3, 3}}));
    EXPECT_FALSE(log.wants_trim());

    log.trim(log.next_sequence());
    EXPECT_EQ(log.logged(2), nullptr);
    ASSERT_NE(log.logged(3), nullptr) << "the latest state stays";
    // Dot numbers survive a trim: {3, 3} was the third dot painted and is still number 2 with the
    // first two gone.
    EXPECT_EQ(log.dot(2), (CanvasPoint{3, 3}));
    const std::size_t one_state = log.bytes();
    log.trim(log.next_sequence());
    EXPECT_EQ(log.bytes(), one_state);
}

TEST(PictureLog, TrimDropsTheOldestBeyondTheBudgetDotsBeforeAClearIncluded) {
    PictureLog sized(kNoBudget);
    sized.append(move(0));
    const std::size_t one_state = sized.bytes();

    // Room for three states: a fourth pushes the oldest out though it is needed.
    PictureLog log(3 * one_state + one_state / 2);
    // Single-digit indexes give every state texts of the same length, so the measured size fits
    // each of them.
    for (int k = 0; k < 4; ++k) log.append(move(k));
    EXPECT_TRUE(log.wants_trim());
    // Zero declares every state needed, so only the budget can push one out.
    log.trim(0);
    EXPECT_EQ(log.logged(0), nullptr);
    EXPECT_NE(log.logged(1), nullptr);
    EXPECT_LE(log.bytes(), 3 * one_state + one_state / 2);

    // Dots from before a clear count against the budget too.
    const std::size_t many = 2 * log.bytes() / sizeof(CanvasPoint);
    // These points alone weigh twice what the log held, which is more than the budget, so state 4
    // cannot stay.
    log.append(move(4, std::vector<CanvasPoint>(many, CanvasPoint{7, 7})));
    log.append(clear());
    log.append(move(6));
    log.trim(0);
    EXPECT_EQ(log.stale_dots(), 0u) << "the log holds no state that painted them";
    EXPECT_EQ(log.logged(4), nullptr);
    EXPECT_NE(log.logged(6), nullptr);
}
