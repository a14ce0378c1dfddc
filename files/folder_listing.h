#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace recolor {

enum class FolderListing {
    Complete,
    Missing,  // there is no such folder, so it holds nothing
    Failed,   // the names handed over so far may not be all
};

// Hands the name of every entry in `folder` to `take`, the system's own "." and ".." too
// where it lists them.
FolderListing listFolder(const std::string& folder,
                         const std::function<void(std::string_view name)>& take);

}  // namespace recolor
