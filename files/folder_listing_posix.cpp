#include <dirent.h>

#include <cerrno>
#include <memory>

#include "files/folder_listing.h"

namespace recolor {
namespace {

struct CloseListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

FolderListing listFolder(const std::string& folder,
                         const std::function<void(std::string_view name)>& take) {
    const std::unique_ptr<DIR, CloseListing> listing(::opendir(folder.c_str()));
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

}  // namespace recolor
