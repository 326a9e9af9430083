// The main loop's draw gate, and when a gentle loop rests before the next draw.
#include <gtest/gtest.h>

#include "app/frame.h"

namespace {

struct DrawGateCase {
    const char* name;
    uint32_t now, lastDraw, frameTime;
    int frameCap;
    bool due;
};

void PrintTo(const DrawGateCase& c, std::ostream* out) {
    *out << c.name;
}

class DrawGateTest : public ::testing::TestWithParam<DrawGateCase> {};

TEST_P(DrawGateTest, DrawsOnceAFrameTimeHasPassedOrAlwaysWithoutACap) {
    const DrawGateCase& c = GetParam();
    EXPECT_EQ(isDrawDue(c.now, c.lastDraw, c.frameTime, c.frameCap), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawGateTest,
    ::testing::Values(DrawGateCase{"FifteenMsAfterTheLastDraw", 1015, 1000, 16, 60, false},
                      DrawGateCase{"SixteenMsAfterTheLastDraw", 1016, 1000, 16, 60, true},
                      DrawGateCase{"LongAfterTheLastDraw", 90000, 1000, 16, 60, true},
                      DrawGateCase{"SamePassAgain", 1000, 1000, 16, 60, false},
                      // The last-draw tick starts at 0 and the clock at the process's
                      // start: start-up takes longer than a frame, so the first pass draws.
                      DrawGateCase{"FirstPassAfterStartUp", 250, 0, 16, 60, true},
                      DrawGateCase{"FirstPassOneFrameIn", 16, 0, 16, 60, true},
                      DrawGateCase{"ThreeMsAfterADrawAtZero", 3, 0, 16, 60, false},
                      DrawGateCase{"NoCapSameMillisecond", 1000, 1000, 16, -1, true},
                      DrawGateCase{"NoCapAtStart", 0, 0, 0, -1, true},
                      // The millisecond counter wraps after 49 days; the gate must not stall.
                      DrawGateCase{"AcrossTheWrap", 8, 0xfffffff8u, 16, 60, true},
                      DrawGateCase{"JustBeforeTheWrapEnds", 6, 0xfffffff8u, 16, 60, false}),
    [](const ::testing::TestParamInfo<DrawGateCase>& info) { return info.param.name; });

// A pass that drew nothing rests a millisecond only while the next draw is
// more than that away, so resting never delays a draw.
class RestTest : public ::testing::TestWithParam<DrawGateCase> {};

TEST_P(RestTest, RestsOnlyWhileTheNextDrawIsMoreThanAMillisecondAway) {
    const DrawGateCase& c = GetParam();
    EXPECT_EQ(isRestDue(c.now, c.lastDraw, c.frameTime, c.frameCap), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestTest,
    ::testing::Values(DrawGateCase{"RightAfterADraw", 1000, 1000, 16, 60, true},
                      DrawGateCase{"TwoMsBeforeTheDraw", 1014, 1000, 16, 60, true},
                      DrawGateCase{"OneMsBeforeTheDraw", 1015, 1000, 16, 60, false},
                      DrawGateCase{"DrawDue", 1016, 1000, 16, 60, false},
                      DrawGateCase{"LongOverdue", 90000, 1000, 16, 60, false},
                      DrawGateCase{"NoCap", 1000, 1000, 0, -1, false},
                      DrawGateCase{"AcrossTheWrap", 2, 0xfffffff8u, 16, 60, true},
                      DrawGateCase{"OverdueAcrossTheWrap", 9, 0xfffffff8u, 16, 60, false}),
    [](const ::testing::TestParamInfo<DrawGateCase>& info) { return info.param.name; });

} // namespace
