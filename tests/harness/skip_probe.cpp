// Not a test of the game, and not run by CTest: the harness's own test runs
// it to see that its entry function fails a test that did not check anything.
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(SkipProbe, SkipsItself) {
    GTEST_SKIP() << "nothing to check here";
}

// Like a suite whose private X server would not start.
class ThrowingSetUpProbe : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { throw std::runtime_error("Xvfb ended before it reported"); }
};

TEST_F(ThrowingSetUpProbe, NeverRuns) {}

TEST(PassProbe, Passes) {
    EXPECT_EQ(1 + 1, 2);
}

} // namespace
