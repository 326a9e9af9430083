// The game as a packager ships it: installed into a prefix of its own, and
// as a Debian package unpacked into a root of its own, each started from
// somewhere else and reading its data from where it was installed.
#include <gtest/gtest.h>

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

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Install, APrefixHoldsTheProgramItsDataADesktopEntryAnIconAndTheManualPage) {
    TempFolder prefix;
    const CommandResult install = runCommand(
        {"cmake", "--install", buildFolder(), "--prefix", prefix.getPath()}, {}, COMMAND_SECONDS);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    for (const char* file :
         {"bin/corrivane", "share/corrivane/Resource/LiberationSans-Bold.ttf",
          "share/corrivane/Resource/maps/map1.png", "share/applications/corrivane.desktop",
          "share/icons/hicolor/scalable/apps/corrivane.svg", "share/man/man6/corrivane.6"})
        EXPECT_TRUE(fs::exists(prefix.file(file))) << file;
    const std::string desktop = readFile(prefix.file("share/applications/corrivane.desktop"));
    EXPECT_NE(desktop.find("Exec=corrivane"), std::string::npos);
    EXPECT_NE(desktop.find("Icon=corrivane"), std::string::npos);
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

// The package's dependencies are the Debian packages of the libraries it
// links, each installed here, so the package installs on a machine like this.
std::vector<std::string> dependencies(const std::string& package) {
    const CommandResult field =
        runCommand({"dpkg-deb", "--field", package, "Depends"}, {}, COMMAND_SECONDS);
    std::vector<std::string> names;
    std::stringstream list(field.output);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const size_t start = entry.find_first_not_of(" \n");
        const size_t end = entry.find_first_of(" (\n", start);
        if (start != std::string::npos)
            names.push_back(entry.substr(start, end - start));
    }
    return names;
}

TEST(Install, TheDebianPackageDependsOnTheLibrariesItLinksAndRunsFromItsRoot) {
    TempFolder packages;
    const CommandResult built =
        runCommand({"cpack", "-G", "DEB", "--config", buildFolder() + "/CPackConfig.cmake", "-B",
                    packages.getPath()},
                   {}, COMMAND_SECONDS);
    ASSERT_EQ(built.exitCode, 0) << built.output;
    std::string package;
    for (const auto& entry : fs::directory_iterator(packages.getPath()))
        if (entry.path().extension() == ".deb")
            package = entry.path();
    ASSERT_FALSE(package.empty()) << built.output;

    const std::vector<std::string> depends = dependencies(package);
    for (const char* library : {"libsdl1.2debian", "libsdl-image1.2", "libsdl-ttf2.0-0",
                                "libsdl-mixer1.2", "libenet7", "libgl1"})
        EXPECT_NE(std::find(depends.begin(), depends.end(), library), depends.end()) << library;
    for (const std::string& name : depends) {
        const CommandResult status =
            runCommand({"dpkg-query", "-W", "-f=${Status}", name}, {}, COMMAND_SECONDS);
        EXPECT_NE(status.output.find("install ok installed"), std::string::npos) << name;
    }

    TempFolder root;
    const CommandResult unpacked =
        runCommand({"dpkg-deb", "-x", package, root.getPath()}, {}, COMMAND_SECONDS);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    EXPECT_TRUE(fs::exists(root.file("usr/share/man/man6/corrivane.6")));
    expectStartsFromItsOwnData(root.file("usr/bin/corrivane"), root.file("usr/share/corrivane"));
}

} // namespace
