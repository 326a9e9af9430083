// The test programs' own harness: a test whose set-up fails, or that skips,
// is a failure, and CTest is never told to count a skip as a pass. Runs a
// probe program of tests that skip, and a real drawing test program under an
// X server that cannot start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/build_tree.h"
#include "support/subprocess.h"

namespace {

constexpr double RUN_SECONDS = 120.0;

CommandResult runProbe(const std::string& filter, const Environment& environment = {}) {
    return runCommand({CORRIVANE_SKIP_PROBE, "--gtest_filter=" + filter}, environment, RUN_SECONDS);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct ProbeCase {
    const char* name;
    const char* filter;
    int exitCode;
    const char* reported; // a line of GoogleTest's report
};

void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.name;
}

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, ExitsAndReportsAsATestOfTheGameWould) {
    const ProbeCase& c = GetParam();
    const CommandResult run = runProbe(c.filter);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, c.reported)) << run.output;
    EXPECT_FALSE(contains(run.output, "[  SKIPPED ]")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeTest,
    ::testing::Values(
        ProbeCase{"ASkipFails", "SkipProbe.*", 1, "[  FAILED  ] SkipProbe.SkipsItself"},
        ProbeCase{"ASetUpThatThrowsFailsEachTest", "ThrowingSetUpProbe.*", 1,
                  "[  FAILED  ] ThrowingSetUpProbe.NeverRuns"},
        ProbeCase{"AFilterThatMatchesNothingFails", "NoSuchProbe.*", 1, "Running 0 tests"},
        ProbeCase{"APassStillPasses", "PassProbe.*", 0, "[  PASSED  ] 1 test."}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// An "Xvfb" first on the PATH that ends at once: each drawing test fails.
TEST(DrawingWithoutAnXServer, FailsEveryTest) {
    TempFolder folder;
    const std::string fake = folder.file("Xvfb");
    std::ofstream(fake) << "#!/bin/sh\nexit 1\n";
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    const Environment onPath = {{"PATH", folder.getPath() + ":" + (path ? path : "/usr/bin:/bin")}};
    const CommandResult run =
        runCommand({buildFolder() + "/tests/drawing_test"}, onPath, RUN_SECONDS);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(contains(run.output, "[  SKIPPED ]")) << run.output;
    EXPECT_FALSE(contains(run.output, "[       OK ]")) << run.output;
    EXPECT_TRUE(contains(run.output, "Xvfb ended before it reported a display")) << run.output;
    EXPECT_TRUE(contains(run.output, "[  FAILED  ] DrawingTest.")) << run.output;
}

// The CTest files the discovery wrote for the test programs of this build.
std::vector<std::string> discoveredTestFiles() {
    std::vector<std::string> files;
    const std::string folder = buildFolder() + "/tests";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string ending = "_tests.cmake";
        if (name.size() > ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            files.push_back(folder + "/" + name);
    }
    closedir(dir);
    return files;
}

// A program of the rules that opens a display, here a private X server of
// its own, fails when the harness runs it without one.
TEST(DisplaylessPrograms, FailWhenTheyOpenADisplay) {
    const CommandResult run = runCommand({buildFolder() + "/tests/drawing_test"},
                                         {{"CORRIVANE_NO_DISPLAY", "1"}}, RUN_SECONDS);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(contains(run.output, "[       OK ]")) << run.output;
    EXPECT_TRUE(contains(run.output, "runs without a display and may open none")) << run.output;
}

// The programs of the rules are run so, and every case of them.
TEST(DiscoveredTests, TheRulesProgramsRunWithoutADisplay) {
    for (const char* program :
         {"map_test", "player_test", "enemy_manager_test", "player_manager_test",
          "game_session_test", "protocol_host_test", "protocol_joined_test"}) {
        const std::string file = buildFolder() + "/tests/" + program + "[1]_tests.cmake";
        std::istringstream lines(fileText(file));
        int properties = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("set_tests_properties(", 0) != 0)
                continue;
            ++properties;
            EXPECT_TRUE(contains(line, "ENVIRONMENT [==[CORRIVANE_NO_DISPLAY=1]==]"))
                << file << ": " << line;
        }
        EXPECT_GT(properties, 0) << file;
    }
}

TEST(DiscoveredTests, NoneCountsASkipAsAPassAndEachHasALabel) {
    const std::vector<std::string> files = discoveredTestFiles();
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) {
        std::istringstream lines(fileText(file));
        int properties = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("set_tests_properties(", 0) != 0)
                continue;
            ++properties;
            EXPECT_FALSE(contains(line, "SKIP_REGULAR_EXPRESSION")) << file << ": " << line;
            EXPECT_TRUE(contains(line, " LABELS ")) << file << ": " << line;
            EXPECT_TRUE(contains(line, "FAIL_REGULAR_EXPRESSION")) << file << ": " << line;
        }
        EXPECT_GT(properties, 0) << file;
    }
}

} // namespace
