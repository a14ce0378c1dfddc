#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "files/file_calls_posix.h"
#include "files/paths.h"
#include "files/safe_save.h"
#include "files/safe_save_errors.h"
#include "picture/errors.h"

namespace recolor {
namespace {

constexpr int kMostLinksFollowed = 40;

// The file a path names once every symbolic link on it is followed; the file itself need not
// exist (a link to a file not yet written is written through as well).
std::string followLinks(const std::string& path, const std::string& userPath) {
    std::string current = path;
    for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
        struct stat status {};
        if (file_calls::lstat(current.c_str(), &status) != 0) {
            // Only a missing file is certain not to be a link; on any other failure, going on
            // could replace a link by a plain file.
            if (errno == ENOENT) return current;
            throw createError(userPath, errno);
        }
        if (!S_ISLNK(status.st_mode)) return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = file_calls::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) throw createError(userPath, errno);
        if (static_cast<std::size_t>(length) >= link.size()) {
            throw createError(userPath, ENAMETOOLONG);
        }
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : folderOf(current) + "/" + link;
    }
    throw createError(userPath, ELOOP);
}

// Fresh names are tried until one is free.
constexpr int kNameAttempts = 100;

constexpr mode_t kNewFileMode = 0666;  // less the umask, as any newly created file gets

// The new file beside `target`.
struct NewFile {
    FileHandle file;
    std::unique_ptr<TemporaryFileName> temporary;  // none while it has no name
};

NewFile openNamedBeside(const std::string& userPath, const std::string& target, mode_t mode) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryNameBeside(target);
        const int fd =
            file_calls::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno != EEXIST) throw createError(userPath, errno, target);
            continue;
        }
        FileHandle file(fd);
        FileHandle held;
        if (holdWhileWritten(file, held)) {
            return {std::move(file), std::make_unique<TemporaryFileName>(name, std::move(held))};
        }
        // Another run took the fresh file for a leftover in the moment before it was locked,
        // and removes it.
    }
    throw createError(userPath, EEXIST);
}

NewFile openBeside(const std::string& userPath, const std::string& target, mode_t mode) {
    const int fd = file_calls::openUnnamed(folderOf(target).c_str(), O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) return {FileHandle(fd), nullptr};
    if (errno != EOPNOTSUPP) throw createError(userPath, errno, target);
    return openNamedBeside(userPath, target, mode);
}

void keepOwnerAndPermissions(const FileHandle& file, const struct stat& replaced,
                             const std::string& userPath) {
    const int fd = file_calls::descriptorOf(file);
    // Only root may hand a file to another owner; a failure leaves the file the writer's own.
    // The owner goes first because changing it clears the set-user-ID bits.
    if (::geteuid() == 0 && (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored =
            file_calls::fchown(fd, replaced.st_uid, replaced.st_gid);
    }
    // The umask may have narrowed the file below the replaced one's permissions.
    if (file_calls::fchmod(fd, replaced.st_mode & 07777) != 0) throw createError(userPath, errno);
}

// A name cannot be given over an existing file, so the complete file takes a temporary name
// first, and the rename then replaces the target in one step.
std::unique_ptr<TemporaryFileName> giveUnnamedFileAName(const FileHandle& file,
                                                        const std::string& target) {
    // Locked before it has a name, so that no rerun ever takes it for a leftover; no one else
    // can lock a file without a name.
    FileHandle held;
    holdWhileWritten(file, held);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryNameBeside(target);
        if (file_calls::linkUnnamed(file_calls::descriptorOf(file), name.c_str()) == 0) {
            return std::make_unique<TemporaryFileName>(name, std::move(held));
        }
        if (errno != EEXIST) throw PictureFileError(kWriteErrorMessage);
    }
    throw PictureFileError(kWriteErrorMessage);
}

}  // namespace

void AtomicFileWriter::open() {
    const auto openNew = [this](mode_t mode) {
        NewFile opened = openBeside(path_, target_, mode);
        unnamed_ = opened.temporary == nullptr;
        temporary_ = std::move(opened.temporary);
        file_ = std::move(opened.file);
    };
    if (path_.empty()) throw createError(path_, ENOENT);
    struct stat status {};
    // A path that is no link, or names nothing yet, is the target itself: one look at it
    // suffices, which a batch of small files feels.
    if (file_calls::lstat(path_.c_str(), &status) != 0) {
        if (errno != ENOENT) throw createError(path_, errno);
        target_ = path_;
        openNew(kNewFileMode);
        return;
    }
    const bool link = S_ISLNK(status.st_mode);
    if (!link || file_calls::stat(path_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw createError(path_, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            file_ = FileHandle(file_calls::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
            if (!file_.valid()) throw createError(path_, errno);
            direct_ = true;
            return;
        }
        target_ = link ? followLinks(path_, path_) : path_;
        // Replacing goes through the folder; a file the user may not write stays refused.
        if (file_calls::access(target_.c_str(), W_OK) != 0) throw createError(path_, errno);
        // The new file never allows more than the replaced one, not even for a moment.
        openNew(status.st_mode & 0777);
        keepOwnerAndPermissions(file_, status, path_);
        return;
    }
    if (errno != ENOENT) throw createError(path_, errno);
    target_ = followLinks(path_, path_);
    openNew(kNewFileMode);
}

void AtomicFileWriter::takeTargetsPlace() {
    if (!syncToDisk(file_)) throw PictureFileError(kWriteErrorMessage);
    if (unnamed_) temporary_ = giveUnnamedFileAName(file_, target_);
    if (!file_.close() || file_calls::rename(temporary_->path().c_str(), target_.c_str()) != 0) {
        throw PictureFileError(kWriteErrorMessage);
    }
    temporary_->keep();
    temporary_.reset();
}

}  // namespace recolor
