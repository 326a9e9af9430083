// The game as a packager ships it: installed into a prefix of its own, and
// as a Debian package unpacked into a root of its own, each started from
// somewhere else and reading its data from where it was installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/build_tree.h"
#include "support/game_process.h"
#include "support/subprocess.h"

namespace {

namespace fs = std::filesystem;

constexpr double COMMAND_SECONDS = 240.0;
constexpr double START_SECONDS = 60.0;
// The desktop entry is named by the game's reverse-DNS id, as its AppStream
// metadata names it.
const std::string DESKTOP_ENTRY = "share/applications/invalid.corrivane.corrivane.desktop";

// The installed program starts, says where its data comes from, draws and ends
// cleanly on a window-close request.
void expectStartsFromItsOwnData(const std::string& program, const std::string& dataRoot) {
    XServer& display = usePrivateDisplay();
    GameProcess game(display, program, {"--windowed"}, {{"CORRIVANE_TRACE", "1"}});
    const auto line = game.waitForLineStartingWith("TRACE: data from ", START_SECONDS);
    ASSERT_TRUE(line.has_value()) << game.transcript();
    EXPECT_EQ(fs::weakly_canonical(line->substr(17)), fs::weakly_canonical(dataRoot));
    ASSERT_TRUE(game.waitForMatch(
        [](const std::string& l) { return l.rfind("TRACE: first frame drawn", 0) == 0; },
        START_SECONDS))
        << game.transcript();
    game.terminate();
    const auto status = game.waitForExit(START_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status) << game.transcript();
}

TEST(Install, APrefixHoldsTheProgramItsDataADesktopEntryAnIconAndTheManualPage) {
    TempFolder prefix;
    const CommandResult install = runCommand(
        {"cmake", "--install", buildFolder(), "--prefix", prefix.getPath()}, {}, COMMAND_SECONDS);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    for (const char* file :
         {"bin/corrivane", "share/corrivane/Resource/LiberationSans-Bold.ttf",
          "share/corrivane/Resource/maps/map1.png", DESKTOP_ENTRY.c_str(),
          "share/icons/hicolor/scalable/apps/corrivane.svg", "share/man/man6/corrivane.6"})
        EXPECT_TRUE(fs::exists(prefix.file(file))) << file;
    const std::string desktop = fileText(prefix.file(DESKTOP_ENTRY));
    EXPECT_NE(desktop.find("Exec=corrivane"), std::string::npos);
    EXPECT_NE(desktop.find("Icon=corrivane"), std::string::npos);
    EXPECT_NE(desktop.find("\nMimeType=x-scheme-handler/corrivane;"), std::string::npos);
    expectStartsFromItsOwnData(prefix.file("bin/corrivane"), prefix.file("share/corrivane"));
}

TEST(Install, CorrivaneDataNamesAnotherDataFolder) {
    XServer& display = usePrivateDisplay();
    TempFolder elsewhere;
    linkGameFiles(buildFolder(), elsewhere.getPath());
    GameProcess game(display, {"--windowed"},
                     {{"CORRIVANE_TRACE", "1"}, {"CORRIVANE_DATA", elsewhere.getPath()}});
    const auto line = game.waitForLineStartingWith("TRACE: data from ", START_SECONDS);
    ASSERT_TRUE(line.has_value()) << game.transcript();
    EXPECT_EQ(line->substr(17), elsewhere.getPath());
    game.terminate();
    EXPECT_TRUE(game.waitForExit(START_SECONDS).has_value());
}

// The package as `cpack -G DEB` makes it from this build, in a folder of its own.
std::string buildPackage(const TempFolder& packages) {
    const CommandResult built =
        runCommand({"cpack", "-G", "DEB", "--config", buildFolder() + "/CPackConfig.cmake", "-B",
                    packages.getPath()},
                   {}, COMMAND_SECONDS);
    EXPECT_EQ(built.exitCode, 0) << built.output;
    std::string package;
    for (const auto& entry : fs::directory_iterator(packages.getPath()))
        if (entry.path().extension() == ".deb")
            package = entry.path();
    EXPECT_FALSE(package.empty()) << built.output;
    return package;
}

// "a, b (>= 1), c" as its entries, each as it is written.
std::vector<std::string> splitRelations(const std::string& field) {
    std::vector<std::string> entries;
    std::stringstream list(field);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const size_t start = entry.find_first_not_of(" \n");
        const size_t end = entry.find_last_not_of(" \n");
        if (start != std::string::npos)
            entries.push_back(entry.substr(start, end - start + 1));
    }
    return entries;
}

std::string packageName(const std::string& relation) {
    return relation.substr(0, relation.find_first_of(" ("));
}

// What dpkg-shlibdeps says the program needs, for the libraries it links.
std::vector<std::string> shlibsDepends(const std::string& program) {
    TempFolder work; // dpkg-shlibdeps wants a debian/control, even an empty one
    fs::create_directory(work.file("debian"));
    std::ofstream(work.file("debian/control")).close();
    const CommandResult found = runCommand(
        {"env", "-C", work.getPath(), "dpkg-shlibdeps", "-O", "-e", program}, {}, COMMAND_SECONDS);
    EXPECT_EQ(found.exitCode, 0) << found.output;
    const std::string prefix = "shlibs:Depends=";
    EXPECT_EQ(found.output.rfind(prefix, 0), 0u) << found.output;
    return splitRelations(found.output.substr(std::min(prefix.size(), found.output.size())));
}

// Packages the program needs that dpkg-shlibdeps cannot see: the font it
// links to, and libGL.so.1, which SDL opens itself for the OpenGL window.
const std::vector<std::string> NOT_LINKED = {"fonts-liberation", "libgl1"};

TEST(Install, TheDebianPackageDependsOnWhatItsProgramLinksAndRunsFromItsRoot) {
    TempFolder packages;
    const std::string package = buildPackage(packages);
    ASSERT_FALSE(package.empty());
    TempFolder root;
    const CommandResult unpacked =
        runCommand({"dpkg-deb", "-x", package, root.getPath()}, {}, COMMAND_SECONDS);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    const std::string program = root.file("usr/games/corrivane");
    ASSERT_TRUE(fs::exists(program));
    EXPECT_FALSE(fs::exists(root.file("usr/bin")));

    const CommandResult field =
        runCommand({"dpkg-deb", "--field", package, "Depends"}, {}, COMMAND_SECONDS);
    const std::vector<std::string> depends = splitRelations(field.output);
    std::vector<std::string> expected = shlibsDepends(program);
    ASSERT_FALSE(expected.empty());
    expected.insert(expected.end(), NOT_LINKED.begin(), NOT_LINKED.end());
    std::vector<std::string> sortedDepends = depends;
    std::sort(sortedDepends.begin(), sortedDepends.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedDepends, expected) << field.output;
    // ... and each is installed here, so the package installs on a machine like this.
    for (const std::string& relation : depends) {
        const std::string name = packageName(relation);
        const CommandResult status =
            runCommand({"dpkg-query", "-W", "-f=${Status}", name}, {}, COMMAND_SECONDS);
        EXPECT_NE(status.output.find("install ok installed"), std::string::npos) << name;
    }

    for (const char* file :
         {"usr/share/man/man6/corrivane.6.gz", "usr/share/doc/corrivane/copyright",
          "usr/share/doc/corrivane/changelog.gz",
          "usr/share/games/corrivane/Resource/maps/map1.png"})
        EXPECT_TRUE(fs::exists(root.file(file))) << file;
    EXPECT_FALSE(
        fs::exists(root.file("usr/share/games/corrivane/Resource/LICENSE-LiberationSans.txt")));
    const std::string desktop = fileText(root.file("usr/" + DESKTOP_ENTRY));
    EXPECT_NE(desktop.find("\nExec=/usr/games/corrivane"), std::string::npos) << desktop;

    // The font is a link into fonts-liberation's folder, which the root gets
    // from this machine as an installed dependency would put it there.
    const std::string font =
        root.file("usr/share/games/corrivane/Resource/LiberationSans-Bold.ttf");
    ASSERT_TRUE(fs::is_symlink(font));
    EXPECT_FALSE(fs::exists(font)) << "an absolute link, out of the package's root";
    fs::create_symlink("/usr/share/fonts", root.file("usr/share/fonts"));
    EXPECT_EQ(fs::canonical(font),
              fs::canonical("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"));
    expectStartsFromItsOwnData(program, root.file("usr/share/games/corrivane"));
}

// Lintian's report lines are "E: ", "W: ", "I: " and so on, then the package.
std::vector<std::string> linesStartingWith(const std::string& report, const std::string& prefix) {
    std::vector<std::string> found;
    std::stringstream lines(report);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

TEST(Install, LintianFindsNoErrorAndNoWarningInTheDebianPackage) {
    TempFolder packages;
    const std::string package = buildPackage(packages);
    ASSERT_FALSE(package.empty());
    const CommandResult report =
        runCommand({"lintian", "-I", "-E", "--pedantic", package}, {}, COMMAND_SECONDS);
    EXPECT_EQ(report.exitCode, 0) << report.output;
    EXPECT_EQ(linesStartingWith(report.output, "E: "), std::vector<std::string>{}) << report.output;
    EXPECT_EQ(linesStartingWith(report.output, "W: "), std::vector<std::string>{}) << report.output;
#if CORRIVANE_HARDENED
    // Lintian reports missing hardening only as information; a hardened
    // build has none of it missing.
    EXPECT_EQ(report.output.find("hardening-no-"), std::string::npos) << report.output;
#endif
}

} // namespace
