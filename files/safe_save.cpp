/*
 * Writes a save through AtomicFileWriter, which gathers small writes in a buffer. On commit it
 * either closes a direct file, or puts the file in the target's place and then syncs the target's
 * folder. While a KeptFolders is registered in the process-wide pointer, folder syncs go through
 * the handles it keeps open, so many saves into one folder reuse one handle.
 */
#include "files/safe_save.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "files/file_streams.h"
#include "files/paths.h"
#include "files/safe_save_errors.h"
#include "files/system_messages.h"
#include "picture/errors.h"

namespace recolor {
namespace {

// Holds at most one KeptFolders: its constructor takes the slot only when it is empty, and its
// destructor empties it only if it still holds that object.
std::atomic<KeptFolders*> keptFolders{nullptr};

void syncFolder(const std::string& folder) {
    if (const KeptFolders* kept = keptFolders.load(); kept != nullptr && kept->sync(folder)) {
        return;
    }
    // With no KeptFolders, or one that keeps no handle for this folder, a handle opened for this
    // sync alone is used.
    const FileHandle opened = openFolderToSync(folder);
    if (opened.valid()) syncToDisk(opened);
}

void writeOrFail(const FileHandle& file, std::span<const std::uint8_t> bytes) {
    if (!writeAll(file, bytes)) throw PictureFileError(kWriteErrorMessage);
}

}  // namespace

PictureFileError createError(const std::string& path, int errorCode,
                             const std::string& failedPath) {
    return PictureFileError("ファイル \"" + path + "\" を作成できません。" +
                            systemTextForPath(errorCode, failedPath));
}

KeptFolders::KeptFolders() {
    KeptFolders* none = nullptr;
    keptFolders.compare_exchange_strong(none, this);
}

KeptFolders::~KeptFolders() {
    KeptFolders* self = this;
    keptFolders.compare_exchange_strong(self, nullptr);
}

bool KeptFolders::sync(const std::string& folder) const {
    const FileHandle* kept = nullptr;
    {
        const std::lock_guard lock(mutex_);
        auto found = open_.find(folder);
        // Past kMostKept handles, a folder not already kept returns false, and syncFolder opens it
        // for that one sync.
        if (found == open_.end() && open_.size() < kMostKept) {
            FileHandle opened = openFolderToSync(folder);
            // A folder that cannot be opened is tried again by the next save into it.
            if (opened.valid()) found = open_.emplace(folder, std::move(opened)).first;
        }
        if (found == open_.end()) return false;
        kept = &found->second;
    }
    // The handle stays open as long as this object, so no other thread closes it now, and
    // the map's nodes do not move when others are added.
    syncToDisk(*kept);
    return true;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) { open(); }

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (!file_.valid()) throw PictureFileError(kWriteErrorMessage);
    // Pending bytes go out first when the new ones would overflow the buffer. A piece larger than
    // the buffer is then written straight after them, so the file keeps the order of the calls.
    if (pending_.size() + bytes.size() > kGatheredBytes) writePending();
    if (bytes.size() <= kGatheredBytes) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    } else {
        writeOrFail(file_, bytes);
    }
    // Counts the bytes given, whether they are written yet or still pending.
    written_ += bytes.size();
}

void AtomicFileWriter::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!file_.valid() || direct_) throw PictureFileError(kWriteErrorMessage);
    // Pending bytes go out first, so they are in the file before anything placed at an offset.
    writePending();
    if (!writeAllAt(file_, offset, bytes)) throw PictureFileError(kWriteErrorMessage);
    // The end is the farthest point reached: 10 bytes at offset 100, after 50 were written, make
    // 110.
    written_ = std::max(written_, offset + bytes.size());
}

void AtomicFileWriter::writePiecesAt(std::uint64_t offset,
                                     std::span<const std::span<const std::uint8_t>> pieces) {
    if (!file_.valid() || direct_) throw PictureFileError(kWriteErrorMessage);
    writePending();
    if (!writeAllAtPieces(file_, offset, pieces)) throw PictureFileError(kWriteErrorMessage);
    std::uint64_t end = offset;
    for (const auto piece : pieces) end += piece.size();
    written_ = std::max(written_, end);
}

void AtomicFileWriter::writePending() {
    if (pending_.empty()) return;
    writeOrFail(file_, pending_);
    pending_.clear();
}

void AtomicFileWriter::commit() {
    // A second commit does nothing. committed_ is set only once the file is in place, so a throw
    // from takeTargetsPlace leaves the writer uncommitted.
    if (committed_) return;
    if (!file_.valid()) throw PictureFileError(kWriteErrorMessage);
    writePending();
    if (direct_) {
        if (!file_.close()) throw PictureFileError(kWriteErrorMessage);
        committed_ = true;
        return;
    }
    takeTargetsPlace();
    committed_ = true;
    // The new name is made durable too; the file is already in place if this fails.
    syncFolder(folderOf(target_));
}

}  // namespace recolor
