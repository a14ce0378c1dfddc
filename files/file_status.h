#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace recolor {

enum class FileKind { Regular, Folder, Other };

// A moment as a file's times give it.
struct FileTime {
    std::int64_t seconds = 0;  // since 1970
    std::int64_t nanoseconds = 0;
    friend bool operator<(const FileTime& a, const FileTime& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
    }
};

// What tells one file from another, however it is named: equal for two paths to one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    // For a sorted map of files.
    friend bool operator<(const FileIdentity& a, const FileIdentity& b) {
        return a.device != b.device ? a.device < b.device : a.file < b.file;
    }
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    FileTime modified;
    FileIdentity identity;
};

// What the system says of the file `path` names, symbolic links followed; nothing when it
// says nothing (no such file, a folder on the way that may not be searched). Not one of the
// calls the fault hook of file_calls.h sees: only the saves and loads are failed on purpose.
std::optional<FileStatus> statusOf(const std::string& path);

}  // namespace recolor
