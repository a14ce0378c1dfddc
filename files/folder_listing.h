#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// What stopped makeFolders: the status of a folder on the way could not be read, or a missing
// one could not be made (or is a file).
struct FolderFailure {
    enum class Step { ReadStatus, Make };
    Step step = Step::Make;
    std::error_code error;
};

// Makes the folder `path` with every missing parent, as `mkdir -p` does; nothing to do for a
// folder that exists, or that another process makes meanwhile.
std::optional<FolderFailure> makeFolders(const std::string& path);

}  // namespace recolor
