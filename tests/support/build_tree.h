#pragma once
// Where the tests find the game's build, its data, and room for their own files.
#include <string>
#include <vector>

// The build folder, which holds the game and its Resource folder.
std::string buildFolder();

// The game files the program reads at start-up (font, pictures, sounds,
// arenas), by their "Resource/..." paths, that are not below the data root.
std::vector<std::string> missingGameFiles(const std::string& dataRoot);

// The whole of a file, byte for byte; empty when it cannot be read.
std::string fileText(const std::string& path);

// A fresh folder for one test, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& getPath() const { return path; }
    // A path inside the folder.
    std::string file(const std::string& name) const { return path + "/" + name; }

  private:
    std::string path;
};

// Copies the game's data below `from` to `to`, as symbolic links, leaving out
// the files named (by their "Resource/..." paths).
void linkGameFiles(const std::string& from, const std::string& to,
                   const std::vector<std::string>& leftOut = {});
