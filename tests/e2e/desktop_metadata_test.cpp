// What the desktops and software centres read about the installed game: the
// desktop entry, the AppStream metadata and the icons pass the validators the
// distributions run, name each other, and the metadata's releases are the
// changelog's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/build_tree.h"
#include "support/display.h"
#include "support/game_process.h"
#include "support/subprocess.h"

namespace {

namespace fs = std::filesystem;

constexpr double COMMAND_SECONDS = 240.0;
constexpr double START_SECONDS = 60.0;
const std::string APP_ID = "invalid.corrivane.corrivane";
const std::string DESKTOP_ENTRY = "share/applications/" + APP_ID + ".desktop";
const std::string METAINFO = "share/metainfo/" + APP_ID + ".metainfo.xml";

// One installed tree for every case here.
class DesktopMetadata : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix = new TempFolder();
        const CommandResult install =
            runCommand({"cmake", "--install", buildFolder(), "--prefix", prefix->getPath()}, {},
                       COMMAND_SECONDS);
        installOutput = install.output;
        installed = install.exitCode == 0;
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << installOutput; }

    static std::string file(const std::string& name) { return prefix->file(name); }

    static TempFolder* prefix;
    static std::string installOutput;
    static bool installed;
};
TempFolder* DesktopMetadata::prefix = nullptr;
std::string DesktopMetadata::installOutput;
bool DesktopMetadata::installed = false;

TEST_F(DesktopMetadata, TheDesktopEntryPassesDesktopFileValidate) {
    const CommandResult check =
        runCommand({"desktop-file-validate", file(DESKTOP_ENTRY)}, {}, COMMAND_SECONDS);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "") << "hints or warnings";
}

TEST_F(DesktopMetadata, TheMetadataPassesAppstreamValidationPedantically) {
    const CommandResult check = runCommand(
        {"appstreamcli", "validate", "--no-net", "--pedantic", "--no-color", file(METAINFO)}, {},
        COMMAND_SECONDS);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Errors and warnings fail validation; of the rest only one is expected:
    // the id's top-level domain, "invalid", is none that AppStream knows.
    std::stringstream lines(check.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > 2 && line[1] == ':' && line[0] != ' ') {
            EXPECT_NE(line.find("cid-maybe-not-rdns"), std::string::npos) << line;
        }
    }
}

TEST_F(DesktopMetadata, TheMetadataLaunchesTheDesktopEntryByItsId) {
    const std::string metainfo = fileText(file(METAINFO));
    EXPECT_NE(metainfo.find("<id>" + APP_ID + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + APP_ID + ".desktop</launchable>"),
              std::string::npos);
    for (const char* control : {"keyboard", "gamepad"})
        EXPECT_NE(metainfo.find(std::string("<control>") + control + "</control>"),
                  std::string::npos)
            << control;
    EXPECT_NE(metainfo.find("<content_rating type=\"oars-1.1\">"), std::string::npos);
    // Every screenshot it names is in the tree, at the path of its address.
    const std::regex image(R"(<image[^>]*>https://corrivane\.invalid/([^<]+)</image>)");
    int screenshots = 0;
    for (std::sregex_iterator found(metainfo.begin(), metainfo.end(), image), end; found != end;
         ++found, ++screenshots)
        EXPECT_TRUE(fs::exists(std::string(CORRIVANE_SOURCE_DIR) + "/" + (*found)[1].str()))
            << (*found)[1];
    EXPECT_GE(screenshots, 1);
}

// The width and height in a PNG's header, big-endian after the signature.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    const std::string bytes = fileText(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto word = [&bytes](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(DesktopMetadata, TheIconComesAtEveryHicolorSizeAndAsItsSvg) {
    EXPECT_TRUE(fs::exists(file("share/icons/hicolor/scalable/apps/corrivane.svg")));
    for (uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const auto [width, height] =
            pngSize(file("share/icons/hicolor/" + folder + "/apps/corrivane.png"));
        EXPECT_EQ(width, size) << folder;
        EXPECT_EQ(height, size) << folder;
    }
    EXPECT_NE(fileText(file(DESKTOP_ENTRY)).find("\nIcon=corrivane\n"), std::string::npos);
}

// The value of a key of the desktop entry, or empty.
std::string desktopValue(const std::string& entry, const std::string& key) {
    const size_t at = entry.find("\n" + key + "=");
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size() + 2;
    return entry.substr(start, entry.find('\n', start) - start);
}

// The desktops tie a window to its desktop entry (its icon in the dock, its
// name in the switcher) by the window's class, which SDL takes from the
// program's name.
TEST_F(DesktopMetadata, TheEntryNamesTheClassOfTheGamesWindow) {
    const std::string wmClass = desktopValue(fileText(file(DESKTOP_ENTRY)), "StartupWMClass");
    ASSERT_FALSE(wmClass.empty());
    XServer& display = usePrivateDisplay();
    GameProcess game(display, {"--windowed"}, {{"CORRIVANE_TRACE", "1"}});
    const std::string window = game.waitForWindow(START_SECONDS);
    ASSERT_FALSE(window.empty()) << game.transcript();
    const CommandResult property = runCommand({"xprop", "-id", window, "WM_CLASS"},
                                              {{"DISPLAY", display.getName()}}, COMMAND_SECONDS);
    EXPECT_EQ(property.exitCode, 0) << property.output;
    // WM_CLASS(STRING) = "instance", "class"
    EXPECT_NE(property.output.find(", \"" + wmClass + "\"\n"), std::string::npos)
        << property.output;
    game.terminate();
    EXPECT_TRUE(game.waitForExit(START_SECONDS).has_value());
}

// The releases made from a changelog of the test's own, through the build's
// own script.
std::string releasesFrom(const std::string& changelog, const TempFolder& work) {
    std::ofstream(work.file("changelog")) << changelog;
    std::ofstream(work.file("template")) << "<releases>\n@RELEASES@\n</releases>\n";
    const CommandResult made =
        runCommand({"cmake", "-DTEMPLATE=" + work.file("template"),
                    "-DCHANGELOG=" + work.file("changelog"), "-DOUTPUT=" + work.file("out"), "-P",
                    std::string(CORRIVANE_SOURCE_DIR) + "/tools/packaging/metainfo_releases.cmake"},
                   {}, COMMAND_SECONDS);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return fileText(work.file("out"));
}

TEST(MetainfoReleases, AreTheChangelogsEntriesNewestFirstWithTheirNotes) {
    TempFolder work;
    const std::string releases =
        releasesFrom("corrivane (1.1.0-2) unstable; urgency=medium\n\n"
                     "  * Bulls & helicopters <faster>; and a second\n"
                     "    line of the same item.\n"
                     "  * Another item.\n\n"
                     " -- Someone <a@b.invalid>  Sat, 2 Jan 2027 10:00:00 +0000\n\n"
                     "corrivane (1.0.0) unstable; urgency=low\n\n"
                     "  * First.\n\n"
                     " -- Someone <a@b.invalid>  Fri, 18 Dec 2026 15:41:09 +0000\n",
                     work);
    EXPECT_EQ(releases, "<releases>\n"
                        "    <release version=\"1.1.0\" date=\"2027-01-02\">\n"
                        "      <description>\n        <ul>\n"
                        "          <li>Bulls &amp; helicopters &lt;faster&gt;; and a second "
                        "line of the same item.</li>\n"
                        "          <li>Another item.</li>\n"
                        "        </ul>\n      </description>\n    </release>\n"
                        "    <release version=\"1.0.0\" date=\"2026-12-18\">\n"
                        "      <description>\n        <ul>\n"
                        "          <li>First.</li>\n"
                        "        </ul>\n      </description>\n    </release>\n"
                        "</releases>\n");
}

TEST(MetainfoReleases, ABadDateOrAnEmptyChangelogStopsTheBuild) {
    for (const std::string& changelog :
         {std::string(""), std::string("corrivane (1.0.0) unstable; urgency=low\n\n  * First.\n\n"
                                       " -- Someone <a@b.invalid>  18 December 2026\n")}) {
        TempFolder work;
        std::ofstream(work.file("changelog")) << changelog;
        std::ofstream(work.file("template")) << "@RELEASES@\n";
        const CommandResult made = runCommand(
            {"cmake", "-DTEMPLATE=" + work.file("template"),
             "-DCHANGELOG=" + work.file("changelog"), "-DOUTPUT=" + work.file("out"), "-P",
             std::string(CORRIVANE_SOURCE_DIR) + "/tools/packaging/metainfo_releases.cmake"},
            {}, COMMAND_SECONDS);
        EXPECT_NE(made.exitCode, 0) << changelog;
        EXPECT_FALSE(fs::exists(work.file("out"))) << changelog;
    }
}

// The installed metadata's newest release is the changelog's top entry.
TEST_F(DesktopMetadata, TheNewestReleaseIsTheChangelogsTopEntry) {
    const std::string changelog = fileText(std::string(CORRIVANE_SOURCE_DIR) + "/debian/changelog");
    std::smatch top;
    ASSERT_TRUE(std::regex_search(changelog, top, std::regex(R"(^corrivane \(([^)-]+)(-\d+)?\))")));
    const std::string metainfo = fileText(file(METAINFO));
    const std::string newest = "<release version=\"" + top[1].str() + "\"";
    const size_t first = metainfo.find("<release ");
    ASSERT_NE(first, std::string::npos) << metainfo;
    EXPECT_EQ(metainfo.compare(first, newest.size(), newest), 0) << metainfo;
}

} // namespace
