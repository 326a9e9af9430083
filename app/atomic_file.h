#pragma once
// Replacing a file so that a crash at any moment leaves either the old file
// or the new one, never half of one: the text goes to a new file beside it,
// which is flushed to the disk and then renamed over the old one.
#include <functional>
#include <string>

// Creates the folder when it is missing. A path that is a symbolic link
// replaces the file it points to, or makes it when it is missing (in a
// folder that is there), and leaves the link. False with the reason
// in error when the text could not be written; the old file is then as it was.
// beforeRename runs once the new file is complete, just before the rename:
// the tests stop the program there.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error,
                         const std::function<void()>& beforeRename = {});
