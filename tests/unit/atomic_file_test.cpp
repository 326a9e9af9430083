// Replacing the settings file: a program stopped at the last moment before
// the rename leaves the old file whole, and every way of writing leaves
// either the old text or the new one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/atomic_file.h"
#include "support/build_tree.h"

namespace fs = std::filesystem;

namespace {

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

size_t filesIn(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

// A text long enough that writing it is no single step.
std::string longText(char fill) {
    return std::string(1 << 20, fill) + "\n";
}

// The write runs in a child process that dies where the hook stands, as a
// crash or a power cut would stop the game: before the rename.
TEST(AtomicFile, AWriteStoppedBeforeTheRenameLeavesTheOldFileWhole) {
    TempFolder folder;
    const std::string path = folder.file("corrivane.conf");
    const std::string old = "port = 5000\n# the player's own lines\n";
    put(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        writeFileAtomically(path, longText('x'), error, [] { _exit(42); });
        _exit(0); // not reached when the hook runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42) << "the hook before the rename never ran";
    EXPECT_EQ(fileText(path), old);

    // The next write is not hindered by what the stopped one left behind.
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "port = 6000\n", error)) << error;
    EXPECT_EQ(fileText(path), "port = 6000\n");
}

TEST(AtomicFile, AFinishedWriteLeavesTheNewTextAndNoOtherFile) {
    TempFolder folder;
    const std::string path = folder.file("corrivane.conf");
    put(path, "old\n");
    chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, longText('y'), error)) << error;
    EXPECT_EQ(fileText(path), longText('y'));
    EXPECT_EQ(filesIn(folder.getPath()), 1u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file's permissions were not kept";
}

TEST(AtomicFile, MakesTheMissingFoldersOfAFirstFile) {
    TempFolder folder;
    const std::string path = folder.file("config/corrivane/corrivane.conf");
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "fullscreen = false\n", error)) << error;
    EXPECT_EQ(fileText(path), "fullscreen = false\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A settings file kept among the player's dotfiles through a link stays a link.
TEST(AtomicFile, ALinkedFileIsReplacedWhereItLives) {
    TempFolder folder;
    fs::create_directory(folder.file("dotfiles"));
    fs::create_directory(folder.file("corrivane"));
    const std::string real = folder.file("dotfiles/corrivane.conf");
    const std::string link = folder.file("corrivane/corrivane.conf");
    put(real, "old\n");
    fs::create_symlink(real, link);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(link, "new\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileText(real), "new\n");
}

// A link whose file is not there yet is written through, as a live one is;
// one that cannot be is left as it is, and the reason names where it points.
TEST(AtomicFile, ALinkWithNoFileIsWrittenThroughOrSaysWhyNot) {
    TempFolder folder;
    fs::create_directory(folder.file("dotfiles"));
    fs::create_directory(folder.file("corrivane"));
    const std::string link = folder.file("corrivane/corrivane.conf");
    fs::create_symlink("../dotfiles/corrivane.conf", link);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(link, "new\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileText(folder.file("dotfiles/corrivane.conf")), "new\n");

    // Its file in a folder that is not there: no folder is made for it.
    const std::string away = folder.file("corrivane/away.conf");
    fs::create_symlink(folder.file("gone/corrivane.conf"), away);
    EXPECT_FALSE(writeFileAtomically(away, "x\n", error));
    EXPECT_NE(error.find(folder.file("gone/corrivane.conf")), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(away));
    EXPECT_FALSE(fs::exists(folder.file("gone")));

    // A link that points at itself round a circle.
    const std::string circle = folder.file("corrivane/circle.conf");
    fs::create_symlink("circle.conf", circle);
    EXPECT_FALSE(writeFileAtomically(circle, "x\n", error));
    EXPECT_NE(error.find("circle.conf"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(circle));
    EXPECT_EQ(filesIn(folder.file("corrivane")), 3u) << "a new file was left behind";
}

// A file where the folder should be is named as such, like any other reason.
TEST(AtomicFile, AFileWhereTheFolderShouldBeSaysSo) {
    TempFolder folder;
    put(folder.file("corrivane"), "a file, not a folder\n");
    std::string error;
    EXPECT_FALSE(writeFileAtomically(folder.file("corrivane/corrivane.conf"), "x\n", error));
    EXPECT_EQ(error,
              "cannot make the folder " + folder.file("corrivane") + ": " + std::strerror(ENOTDIR));
}

// A folder where the file's folder should be: nothing can be written, the
// reason is given, and nothing is left behind.
TEST(AtomicFile, AWriteThatCannotBeMadeSaysWhyAndChangesNothing) {
    TempFolder folder;
    put(folder.file("corrivane"), "a file, not a folder\n");
    std::string error;
    EXPECT_FALSE(writeFileAtomically(folder.file("corrivane/corrivane.conf"), "x\n", error));
    EXPECT_NE(error.find("corrivane"), std::string::npos) << error;
    EXPECT_EQ(fileText(folder.file("corrivane")), "a file, not a folder\n");
    EXPECT_EQ(filesIn(folder.getPath()), 1u);

    // A folder standing where the file should be is not replaced.
    fs::create_directory(folder.file("taken"));
    error.clear();
    EXPECT_FALSE(writeFileAtomically(folder.file("taken"), "x\n", error));
    EXPECT_TRUE(fs::is_directory(folder.file("taken")));
    EXPECT_EQ(filesIn(folder.getPath()), 2u) << "the new file was left behind";
}

} // namespace
