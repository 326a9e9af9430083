// The source package in debian/ as Debian's builders build it: a copy of the
// tree, dpkg-buildpackage, lintian on what comes out, and the game started
// from the two packages unpacked into a root of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "support/build_tree.h"
#include "support/display.h"
#include "support/game_process.h"
#include "support/subprocess.h"

namespace {

namespace fs = std::filesystem;

constexpr double BUILD_SECONDS = 900.0;
constexpr double COMMAND_SECONDS = 240.0;
constexpr double START_SECONDS = 60.0;
const std::string SOURCE = CORRIVANE_SOURCE_DIR;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        result.push_back(line);
    return result;
}

// A command's standard output and error together, for a failure message.
CommandResult shell(const std::string& command, double seconds = COMMAND_SECONDS) {
    return runCommand({"sh", "-c", command + " 2>&1"}, {}, seconds);
}

std::string shellQuoted(const std::string& path) {
    return "'" + path + "'";
}

// The tree as git sees it, changes not yet committed included, without
// anything a build left in it.
void copySourceTree(const std::string& to) {
    const CommandResult listed =
        runCommand({"git", "-C", SOURCE, "ls-files", "--cached", "--others", "--exclude-standard"},
                   {}, COMMAND_SECONDS);
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    for (const std::string& name : lines(listed.output)) {
        const fs::path from = fs::path(SOURCE) / name;
        if (!fs::exists(fs::symlink_status(from)) || name.rfind("build", 0) == 0)
            continue;
        fs::create_directories((fs::path(to) / name).parent_path());
        fs::copy(from, fs::path(to) / name, fs::copy_options::copy_symlinks);
    }
}

// The package's version from the top of debian/changelog: "1.0.0-1".
std::string packageVersion() {
    std::smatch top;
    const std::string changelog = fileText(SOURCE + "/debian/changelog");
    return std::regex_search(changelog, top, std::regex(R"(^corrivane \(([^)]+)\))")) ? top[1].str()
                                                                                      : "";
}

// This machine's architecture as dpkg names it, which names the program's package.
std::string hostArchitecture() {
    const CommandResult printed = runCommand({"dpkg", "--print-architecture"}, {}, COMMAND_SECONDS);
    return printed.output.substr(0, printed.output.find('\n'));
}

std::vector<std::string> tagsOf(const std::string& report, const std::string& severity) {
    std::vector<std::string> found;
    for (const std::string& line : lines(report))
        if (line.rfind(severity, 0) == 0)
            found.push_back(line);
    return found;
}

// What one build left in its folder, named as dpkg-buildpackage names it.
struct Build {
    const TempFolder& folder;
    std::string version;      // the package's, "1.0.0-1"
    std::string architecture; // the program's package's
    std::string file(const std::string& name, const std::string& suffix) const {
        return folder.file(name + "_" + version + suffix);
    }
    std::string program() const { return file("corrivane", "_" + architecture + ".deb"); }
    std::string data() const { return file("corrivane-data", "_all.deb"); }
};

// A copy of the tree, its release tarball (the tree without debian/), the
// source package from those, then the binary packages. Empty when all went
// well, else what the tools said.
std::string buildPackages(const Build& build) {
    const std::string upstream = build.version.substr(0, build.version.rfind('-'));
    const std::string folder = "corrivane-" + upstream;
    copySourceTree(build.folder.file(folder));
    const std::string in = "cd " + shellQuoted(build.folder.getPath()) + " && ";
    const CommandResult tarball = shell(in + "tar --exclude=" + folder + "/debian -cJf corrivane_" +
                                        upstream + ".orig.tar.xz " + folder);
    if (tarball.exitCode != 0)
        return tarball.output;
    const CommandResult source = shell(in + "dpkg-source -b " + folder);
    if (source.exitCode != 0)
        return source.output;
    const CommandResult built =
        shell(in + "cd " + folder + " && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -us -uc -b",
              BUILD_SECONDS);
    return built.exitCode == 0 ? "" : built.output;
}

void expectLintianFindsNoErrorOrWarning(const std::string& built) {
    const CommandResult report =
        shell("lintian -I -E --pedantic --fail-on error,warning " + shellQuoted(built));
    EXPECT_EQ(report.exitCode, 0) << built << "\n" << report.output;
    EXPECT_EQ(tagsOf(report.output, "E: "), std::vector<std::string>{}) << report.output;
    EXPECT_EQ(tagsOf(report.output, "W: "), std::vector<std::string>{}) << report.output;
}

std::string field(const std::string& deb, const std::string& name) {
    return runCommand({"dpkg-deb", "--field", deb, name}, {}, COMMAND_SECONDS).output;
}

// Both packages unpacked into one root: the desktops find what they read
// about the game, and the program finds its data there, draws and ends
// cleanly.
void expectTheGameRunsFromItsPackagesUnpacked(const Build& build) {
    TempFolder root;
    for (const std::string& deb : {build.program(), build.data()}) {
        const CommandResult unpacked =
            runCommand({"dpkg-deb", "-x", deb, root.getPath()}, {}, COMMAND_SECONDS);
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    }
    for (const char* file :
         {"usr/share/applications/invalid.corrivane.corrivane.desktop",
          "usr/share/metainfo/invalid.corrivane.corrivane.metainfo.xml",
          "usr/share/icons/hicolor/16x16/apps/corrivane.png",
          "usr/share/icons/hicolor/512x512/apps/corrivane.png",
          "usr/share/icons/hicolor/scalable/apps/corrivane.svg",
          "usr/share/man/man6/corrivane.6.gz", "usr/share/games/corrivane/Resource/maps/map1.png"})
        EXPECT_TRUE(fs::exists(root.file(file))) << file;
    const std::string desktop =
        fileText(root.file("usr/share/applications/invalid.corrivane.corrivane.desktop"));
    EXPECT_NE(desktop.find("\nExec=/usr/games/corrivane "), std::string::npos) << desktop;

    // The font is a link into fonts-liberation's folder, which the root gets
    // from this machine as the installed dependency would put it there.
    const std::string font =
        root.file("usr/share/games/corrivane/Resource/LiberationSans-Bold.ttf");
    ASSERT_TRUE(fs::is_symlink(font));
    EXPECT_FALSE(
        fs::exists(root.file("usr/share/games/corrivane/Resource/LICENSE-LiberationSans.txt")));
    fs::create_symlink("/usr/share/fonts", root.file("usr/share/fonts"));
    EXPECT_EQ(fs::canonical(font),
              fs::canonical("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"));

    XServer& display = usePrivateDisplay();
    GameProcess game(display, root.file("usr/games/corrivane"), {"--windowed"},
                     {{"CORRIVANE_TRACE", "1"}});
    const auto line = game.waitForLineStartingWith("TRACE: data from ", START_SECONDS);
    ASSERT_TRUE(line.has_value()) << game.transcript();
    EXPECT_EQ(fs::weakly_canonical(line->substr(17)),
              fs::weakly_canonical(root.file("usr/share/games/corrivane")));
    ASSERT_TRUE(game.waitForLineStartingWith("TRACE: first frame drawn", START_SECONDS).has_value())
        << game.transcript();
    game.terminate();
    const auto status = game.waitForExit(START_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status) << game.transcript();
}

// The words of a text, split at blanks, commas and line ends.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream stream(std::regex_replace(text, std::regex("[,\\s]+"), " "));
    std::string word;
    while (stream >> word)
        result.push_back(word);
    return result;
}

// The packages that tools/setup.sh installs to build the game, and the
// Build-Depends of debian/control, without versions.
std::vector<std::string> setupBuildPackages() {
    std::smatch list;
    const std::string setup = fileText(SOURCE + "/tools/setup.sh");
    return std::regex_search(setup, list, std::regex("\npackages=\"([^\"]*)\""))
               ? words(list[1])
               : std::vector<std::string>{};
}

std::vector<std::string> buildDepends() {
    std::smatch field;
    const std::string control = fileText(SOURCE + "/debian/control");
    if (!std::regex_search(control, field, std::regex("\nBuild-Depends:((\n [^\n]*)+)")))
        return {};
    std::vector<std::string> names;
    for (const std::string& word :
         words(std::regex_replace(field[1].str(), std::regex("\\([^)]*\\)"), "")))
        names.push_back(word);
    return names;
}

// What the set-up script installs for a build that a clean Debian root
// building the package does not need to be told of, and why.
const std::map<std::string, std::string> NOT_BUILD_DEPENDS = {
    {"g++", "build-essential, which every Debian build root has"},
    {"make", "build-essential"},
    {"pkg-config", "pkgconf's old name; Build-Depends names pkgconf"},
    {"git", "the package builds from a release tarball"},
    {"ca-certificates", "the build downloads nothing"},
    {"libsdl1.2debian", "libsdl1.2-dev depends on it"},
    {"libgl1-mesa-dri", "the renderer that runs the game, not needed to build it"},
};

// A library or tool the build comes to need is added to tools/setup.sh; a
// clean root builds the package only when debian/control names it too.
TEST(DebianPackage, BuildDependsNameEveryPackageTheSetUpInstallsForTheBuild) {
    const std::vector<std::string> setup = setupBuildPackages();
    const std::vector<std::string> depends = buildDepends();
    ASSERT_FALSE(setup.empty());
    ASSERT_FALSE(depends.empty());
    for (const std::string& needed : setup) {
        if (NOT_BUILD_DEPENDS.count(needed) != 0)
            continue;
        EXPECT_NE(std::find(depends.begin(), depends.end(), needed), depends.end())
            << needed << " is installed by tools/setup.sh for the build but is not in "
            << "debian/control's Build-Depends";
    }
}

TEST(DebianPackage, BuildsIntoTwoPackagesThatLintianAcceptsAndThatRun) {
    TempFolder work;
    const Build build{work, packageVersion(), hostArchitecture()};
    ASSERT_FALSE(build.version.empty());
    const std::string failure = buildPackages(build);
    ASSERT_EQ(failure, "");

    expectLintianFindsNoErrorOrWarning(
        build.file("corrivane", "_" + build.architecture + ".changes"));
    expectLintianFindsNoErrorOrWarning(build.file("corrivane", ".dsc"));

    const std::string depends = field(build.program(), "Depends");
    EXPECT_NE(depends.find("corrivane-data (= " + build.version + ")"), std::string::npos)
        << depends;
    EXPECT_NE(depends.find("libgl1"), std::string::npos) << depends;
    EXPECT_EQ(field(build.data(), "Architecture"), "all\n");

    expectTheGameRunsFromItsPackagesUnpacked(build);
}

} // namespace
