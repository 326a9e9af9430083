#include "app/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "a/b" gives "a", "/a" gives "/" and a bare name gives ".". Both "/" and "." are their own
// folder, which ends the climb in makeFolders.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool makeFolders(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR; // a file stands where the folder should be
        return false;
    }
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent))
        return false;
    return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Links are followed as the system would, to a file that may not be there
// yet: a link whose file is missing is written through too.
constexpr int MAX_LINKS = 40;

// Where the file really is: a link kept in a folder of dotfiles stays a link.
// False (errno set) for a link that goes round in a circle.
bool resolvedTarget(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links < MAX_LINKS; ++links) {
        char pointsTo[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), pointsTo, sizeof(pointsTo) - 1);
        if (length < 0)
            return errno == EINVAL || errno == ENOENT || errno == ENOTDIR; // no link
        pointsTo[length] = '\0';
        target = pointsTo[0] == '/' ? pointsTo : folderOf(target) + "/" + pointsTo;
    }
    errno = ELOOP;
    return false;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // One call may take only part of the text: if 60 of 100 bytes go out, the next call offers
        // the 40 from offset 60.
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Reads errno, so it must run before a cleanup call such as close or unlink can overwrite it.
std::string reason(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error,
                         const std::function<void()>& beforeRename) {
    std::string target;
    if (!resolvedTarget(path, target)) {
        error = reason("follow the link", path);
        return false;
    }
    // The folders of a file of the game's own are made; a link's file goes
    // where the player's link says or not at all.
    const std::string folder = folderOf(target);
    if (target == path && !makeFolders(folder)) {
        error = reason("make the folder", folder);
        return false;
    }
    std::string fresh = target + ".XXXXXX";
    const int fd = mkstemp(fresh.data());
    if (fd < 0) {
        error = reason("write beside", target);
        return false;
    }
    // The new file keeps the old one's permissions (mkstemp gives 0600).
    struct stat old;
    fchmod(fd, stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool written = writeAll(fd, text) && fsync(fd) == 0;
    if (!written)
        error = reason("write", fresh);
    if (close(fd) != 0 && written) {
        error = reason("write", fresh);
        written = false;
    }
    if (!written) {
        unlink(fresh.c_str());
        return false;
    }
    if (beforeRename)
        beforeRename();
    if (rename(fresh.c_str(), target.c_str()) != 0) {
        error = reason("replace", target);
        unlink(fresh.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}
