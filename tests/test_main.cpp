// The entry function of every test program. No test of the game is meant to
// skip: a test that skips, by GTEST_SKIP or because its suite's set-up threw
// (GoogleTest then skips every test of the suite), has checked nothing, and
// fails here instead of passing as "skipped".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SkipIsFailure : public ::testing::EmptyTestEventListener {
    // Runs before the printer's own end of the test (end events go to the
    // listeners in reverse order), so the test is reported as failed.
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (test.result()->Skipped())
            ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                          << " was skipped: its set-up failed or it skipped itself, "
                             "so it checked nothing";
    }
};

} // namespace

// The rules' test programs run with no display at all (the harness sets
// CORRIVANE_NO_DISPLAY for them): none may open one, not even a private X
// server of its own, which would name itself in DISPLAY.
bool displayless() {
    return std::getenv("CORRIVANE_NO_DISPLAY") != nullptr;
}

int main(int argc, char** argv) {
    if (displayless())
        unsetenv("DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the printer, which alone handles the test's results.
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipIsFailure);
    const int failed = RUN_ALL_TESTS();
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    // A filter that matches nothing (a test renamed since the list was made)
    // runs nothing and would pass.
    if (failed == 0 && tests.test_to_run_count() == 0 && !::testing::GTEST_FLAG(list_tests)) {
        std::fprintf(stderr, "no test ran\n");
        return 1;
    }
    if (displayless() && std::getenv("DISPLAY") != nullptr) {
        std::fprintf(stderr, "a display was opened by a program that runs without one\n");
        return 1;
    }
    return failed == 0 && tests.skipped_test_count() == 0 ? 0 : 1;
}
