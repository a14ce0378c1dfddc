/*
 * Lists and makes folders through Windows' wide-character calls. listFolder turns the UTF-8 name
 * into the system's wide path, searches it with a "*" pattern and hands each name back as UTF-8,
 * telling Missing from Failed by the search's error codes. makeFolders leaves the work to
 * std::filesystem on the path nativePath gives.
 */
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "files/file_calls_win.h"
#include "files/folder_listing.h"
#include "files/native_path.h"

namespace recolor {

FolderListing listFolder(const std::string& folder,
                         const std::function<void(std::string_view name)>& take) {
    std::wstring wide;
    // A nonzero code from the conversion: ENOENT or ENOTDIR count as no folder, and any other code
    // counts as a failure.
    if (const int error = file_calls::systemPath(folder, wide); error != 0) {
        return error == ENOENT || error == ENOTDIR ? FolderListing::Missing : FolderListing::Failed;
    }
    // A root such as "C:\" already ends in a separator and becomes "C:\*"; "C:\pics" becomes
    // "C:\pics\*".
    const std::wstring pattern = wide + (wide.ends_with(L'\\') ? L"*" : L"\\*");
    WIN32_FIND_DATAW entry{};
    const HANDLE listing =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) return FolderListing::Missing;
        if (error != ERROR_FILE_NOT_FOUND) return FolderListing::Failed;
        // No entry at all, as a drive's empty root has, or no folder.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return FolderListing::Missing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderListing::Complete
                                                            : FolderListing::Failed;
    }
    bool complete = true;
    do {
        std::string name;
        // A name UTF-8 cannot hold (a lone surrogate) is not handed over, and the listing then
        // does not count as complete.
        if (file_calls::utf8FromWide(entry.cFileName, name)) {
            take(name);
        } else {
            complete = false;
        }
    } while (::FindNextFileW(listing, &entry));
    // Read right after FindNextFileW returns FALSE and before FindClose can change it: only
    // ERROR_NO_MORE_FILES means the end was reached.
    const DWORD error = ::GetLastError();
    ::FindClose(listing);
    return complete && error == ERROR_NO_MORE_FILES ? FolderListing::Complete
                                                    : FolderListing::Failed;
}

std::optional<FolderFailure> makeFolders(const std::string& path) {
    const std::filesystem::path folder = nativePath(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    // A folder that already exists needs nothing; only a not_found error goes on to creation, and
    // any other error fails the status step.
    if (std::filesystem::is_directory(status)) return std::nullopt;
    if (error && status.type() != std::filesystem::file_type::not_found) {
        return FolderFailure{FolderFailure::Step::ReadStatus, error};
    }
    error.clear();
    std::filesystem::create_directories(folder, error);
    // create_directories gives no error for a folder that exists by then, so one another process
    // made meanwhile counts as done.
    if (!error) return std::nullopt;
    return FolderFailure{FolderFailure::Step::Make, error};
}

}  // namespace recolor
