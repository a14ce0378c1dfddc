#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "files/file_calls_posix.h"
#include "files/folder_listing.h"

namespace recolor {
namespace {

struct CloseListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

FolderListing listFolder(const std::string& folder,
                         const std::function<void(std::string_view name)>& take) {
    std::unique_ptr<DIR, CloseListing> listing;
    do {
        listing.reset(::opendir(folder.c_str()));
    } while (!listing && errno == EINTR);
    if (!listing) return errno == ENOENT ? FolderListing::Missing : FolderListing::Failed;
    for (;;) {
        // Only readdir's own failure may count, not whatever `take` left in errno.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) break;
        take(entry->d_name);
    }
    return errno == 0 ? FolderListing::Complete : FolderListing::Failed;
}

std::optional<FolderFailure> makeFolders(const std::string& path) {
    const auto failed = [](FolderFailure::Step step, int error) {
        return FolderFailure{step, std::error_code(error, std::generic_category())};
    };
    struct stat status {};
    if (file_calls::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return std::nullopt;
        return failed(FolderFailure::Step::Make, ENOTDIR);
    }
    // A file on the way (ENOTDIR) is found, and refused, as the parents are made.
    if (errno != ENOENT && errno != ENOTDIR) return failed(FolderFailure::Step::ReadStatus, errno);
    // The parent first: the path up to its last separator, trailing ones left aside.
    const std::size_t end = path.find_last_not_of('/');
    if (end != std::string::npos) {
        const std::size_t separator = path.find_last_of('/', end);
        if (separator != std::string::npos && separator > 0) {
            const std::size_t parentEnd = path.find_last_not_of('/', separator);
            if (parentEnd != std::string::npos) {
                if (auto failure = makeFolders(path.substr(0, parentEnd + 1))) return failure;
            }
        }
    }
    if (file_calls::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
    const int error = errno;
    // Made by someone else meanwhile, as another run of a shared batch may.
    if (error == EEXIST && file_calls::stat(path.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return failed(FolderFailure::Step::Make, error);
}

}  // namespace recolor
