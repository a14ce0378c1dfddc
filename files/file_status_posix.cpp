/*
 * Fills a FileStatus from stat(), which follows symbolic links, trying again whenever a signal
 * interrupts the call.
 */
#include <sys/stat.h>

#include <cerrno>

#include "files/file_status.h"

namespace recolor {

std::optional<FileStatus> statusOf(const std::string& path) {
    struct stat status {};
    int result = 0;
    do {
        result = ::stat(path.c_str(), &status);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    FileStatus facts;
    facts.kind = S_ISREG(status.st_mode)   ? FileKind::Regular
                 : S_ISDIR(status.st_mode) ? FileKind::Folder
                                           : FileKind::Other;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    // Device and inode number together tell one file from another.
    facts.identity = {status.st_dev, status.st_ino};
    return facts;
}

}  // namespace recolor
