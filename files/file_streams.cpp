/*
 * FileByteSource opens a file or standard input, refuses folders and takes the length the system
 * gives; each read() then follows one of three paths. A file of unknown length is read as a stream
 * up to kMaxStreamBytes, one of at most kGatheredBytes is read once into whole_ and copied out,
 * and a larger one is read straight into the caller's buffer but never past length_. readAt() and
 * readPiecesAt() leave consumed_ as it is.
 */
#include "files/file_streams.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "files/system_messages.h"
#include "picture/errors.h"

namespace recolor {
namespace {

PictureFileError openError(const std::string& path, int errorCode) {
    return PictureFileError("ファイル " + path + " は開けません。 " +
                            systemTextForPath(errorCode, path) + " ");
}

}  // namespace

FileByteSource::FileByteSource(const std::string& path) : FileByteSource(openToRead(path), path) {}

FileByteSource FileByteSource::standardInput(const std::string& name) {
    return FileByteSource(openStandardInput(), name);
}

FileByteSource::FileByteSource(OpenedFile opened, const std::string& path)
    : file_(std::move(opened.file)) {
    // file_ is already set, so a throw here still closes the file, as members built before a
    // constructor throws are destroyed.
    if (opened.error != 0) throw openError(path, opened.error);
    OpenFileFacts facts;
    if (const int error = factsOf(file_, facts); error != 0) throw openError(path, error);
    if (facts.folder) throw openError(path, EISDIR);
    // A 0-byte regular file gets no length and is read as a stream, ending when a read gives 0.
    if (facts.length) length_ = *facts.length;
}

std::uint64_t FileByteSource::remaining() const {
    return length_ == kUnknownLength ? kUnknownLength : length_ - consumed_;
}

std::size_t FileByteSource::read(std::span<std::uint8_t> target) {
    if (length_ == kUnknownLength) return readFromStream(target);
    if (length_ <= kGatheredBytes) return readFromWhole(target);
    // Never past the length taken at opening, so that remaining() stays true if the file grows.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(target.size(), remaining()));
    const std::size_t done = readUntilFullOrEnd(target.first(wanted));
    // A file that became shorter after it was opened ends here.
    if (done < wanted) length_ = consumed_ + done;
    consumed_ += done;
    return done;
}

std::size_t FileByteSource::readFromWhole(std::span<std::uint8_t> target) {
    if (!whole_) {
        whole_.emplace(static_cast<std::size_t>(length_));
        // A file that became shorter after it was opened ends where its bytes do.
        whole_->resize(readUntilFullOrEnd(*whole_));
        // length_ follows what was really read, so remaining() and readAt() stop there; bytes a
        // growing file gained beyond the buffer are never read.
        length_ = whole_->size();
    }
    const std::size_t done =
        static_cast<std::size_t>(std::min<std::uint64_t>(target.size(), remaining()));
    std::copy_n(whole_->begin() + static_cast<std::ptrdiff_t>(consumed_), done, target.begin());
    consumed_ += done;
    return done;
}

std::size_t FileByteSource::readFromStream(std::span<std::uint8_t> target) {
    const std::uint64_t allowed = kMaxStreamBytes - consumed_;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(target.size(), allowed));
    const std::size_t done = readUntilFullOrEnd(target.first(wanted));
    consumed_ += done;
    // The one-byte probe runs only when the cap, not the caller's target, cut the read short: e.g.
    // 10 bytes allowed of a 20-byte target, all 10 read, and any further byte means the stream
    // goes past kMaxStreamBytes.
    if (done == wanted && target.size() > wanted) {
        std::array<std::uint8_t, 1> probe{};
        if (readUntilFullOrEnd(probe) != 0) failOutOfMemory();
    }
    return done;
}

std::size_t FileByteSource::readUntilFullOrEnd(std::span<std::uint8_t> target) {
    std::size_t done = 0;
    while (done < target.size()) {
        std::size_t got = 0;
        if (readSome(file_, target.subspan(done), got) != 0) {
            // The system's error code is not kept: every failed read gives the same message.
            throw PictureFileError(kReadErrorMessage);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::size_t FileByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> target) {
    if (length_ == kUnknownLength) return ByteSource::readAt(offset, target);
    if (offset >= length_) return 0;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(target.size(), length_ - offset));
    if (whole_) {
        std::copy_n(whole_->begin() + static_cast<std::ptrdiff_t>(offset), wanted, target.begin());
        return wanted;
    }
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t got = 0;
        if (readSomeAt(file_, offset + done, target.subspan(done, wanted - done), got) != 0) {
            throw PictureFileError(kReadErrorMessage);
        }
        // A file that became shorter ends the loop early, returning what was read.
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::size_t FileByteSource::readPiecesAt(std::uint64_t offset,
                                         std::span<const std::span<std::uint8_t>> pieces) {
    std::size_t done = 0;
    // The gathered read runs only for a regular file not held in whole_ and an offset inside
    // length_; otherwise done stays 0 and ByteSource::readPiecesAt does all of it.
    if (!whole_ && length_ != kUnknownLength && offset < length_) {
        if (readSomeAtPieces(file_, offset, pieces, done) != 0) {
            throw PictureFileError(kReadErrorMessage);
        }
    }
    // The rest after a short read, or from a small file held whole, a piece at a time.
    const auto rest = piecesAfter(pieces, done);
    return done + ByteSource::readPiecesAt(offset + done, rest);
}

void StandardOutputSink::write(std::span<const std::uint8_t> bytes) {
    if (!writeAllToStandardOutput(bytes)) throw PictureFileError(kWriteErrorMessage);
}

}  // namespace recolor
