#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/byte_stream.h"
#include "files/file_handle.h"
#include "files/temporary_files.h"

namespace recolor {

// Writes a file so that the user never loses the one it replaces: the bytes go to a new file
// beside the target, which takes the target's place only in commit(), once every byte is on
// disk. The new file has no name until then where the file system allows it, so that nothing
// is left behind whatever ends the process; elsewhere it has a hidden temporary name, removed
// without a commit and when an interrupting signal ends the process, and locked while it has
// that name, so that a rerun removes it only once its writer is gone
// (removeLeftoverTemporaries). A symbolic link is written through, and a replaced file keeps
// its permissions, which the new file never exceeds. A target that is not a regular file (a
// device, a pipe) is written directly.
class AtomicFileWriter final : public ByteSink {
  public:
    // Throws PictureFileError "ファイル "<path>" を作成できません。<cause>" when the file
    // cannot be created.
    explicit AtomicFileWriter(const std::string& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() override;

    // Both throw PictureFileError(kWriteErrorMessage) when the system fails part-way; small
    // writes are gathered, so a failure to write them may first show in commit().
    void write(std::span<const std::uint8_t> bytes) override;
    // Into the new file, not into a device written directly.
    bool writesAt() const override { return !direct_; }
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void writePiecesAt(std::uint64_t offset,
                       std::span<const std::span<const std::uint8_t>> pieces) override;
    void commit();
    std::uint64_t bytesWritten() const { return written_; }

  private:
    // The system's part, in safe_save_<system>.cpp: finding the target and opening the new
    // file (or the target itself, `direct_`), and putting the complete new file in the
    // target's place.
    void open();
    void takeTargetsPlace();
    void writePending();

    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file that is replaced, symbolic links followed
    // The new file's name while it is not yet the target's; declared before the file, which
    // is thus closed before the name is removed.
    std::unique_ptr<TemporaryFileName> temporary_;
    FileHandle file_;
    std::vector<std::uint8_t> pending_;  // small writes, gathered into one call
    std::uint64_t written_ = 0;
    bool unnamed_ = false;  // the new file has no name yet
    bool direct_ = false;
    bool committed_ = false;
};

// While one exists, the saves of every thread keep each folder they make a new name durable
// in open for the next save there, rather than opening it for each file: a batch writing
// thousands of files into one folder. Each save still syncs the folder before it returns, so
// a file is never reported saved before its name is durable. The folders close with this
// object; only one at a time takes effect.
class KeptFolders {
  public:
    KeptFolders();
    KeptFolders(const KeptFolders&) = delete;
    KeptFolders& operator=(const KeptFolders&) = delete;
    ~KeptFolders();

    // Syncs `folder` through a kept handle; false when none can be kept for it.
    bool sync(const std::string& folder) const;

  private:
    // Beyond this many folders each save opens its own, as without this object.
    static constexpr std::size_t kMostKept = 64;

    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, FileHandle> open_;
};

}  // namespace recolor
