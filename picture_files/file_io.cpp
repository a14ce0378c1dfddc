#include "picture_files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <random>
#include <utility>

#include "picture_files/errors.h"
#include "picture_files/system_messages.h"

namespace recolor {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

bool FileDescriptor::close() {
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close fails, so it is never retried.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 || errno == EINTR;
}

namespace {

// Reads and writes are split so that one call never asks for more than Linux hands over.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

PictureFileError openError(const std::string& path, int errorCode) {
    return PictureFileError("ファイル " + path + " は開けません。 " +
                            systemTextForPath(errorCode, path) + " ");
}

// `failedPath` is where the system failed, which may differ from the path the user named.
PictureFileError createError(const std::string& path, int errorCode,
                             const std::string& failedPath) {
    return PictureFileError("ファイル \"" + path + "\" を作成できません。" +
                            systemTextForPath(errorCode, failedPath));
}

PictureFileError createError(const std::string& path, int errorCode) {
    return createError(path, errorCode, path);
}

}  // namespace

FileByteSource::FileByteSource(const std::string& path) {
    fd_ = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd_.valid()) throw openError(path, errno);
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) throw openError(path, errno);
    if (S_ISDIR(status.st_mode)) throw openError(path, EISDIR);
    length_ = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

std::uint64_t FileByteSource::remaining() const { return length_ - consumed_; }

std::size_t FileByteSource::read(std::span<std::uint8_t> target) {
    // Never past the length taken at opening, so that remaining() stays true if the file grows.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(target.size(), remaining()));
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t piece = std::min(wanted - done, kLargestTransfer);
        const ssize_t got = ::read(fd_.get(), target.data() + done, piece);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PictureFileError(kReadErrorMessage);
        }
        if (got == 0) {
            // The file became shorter after it was opened: it ends here.
            length_ = consumed_ + done;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    consumed_ += done;
    return done;
}

namespace {

constexpr int kMostLinksFollowed = 40;

// The file a path names once every symbolic link on it is followed; the file itself need not
// exist (a link to a file not yet written is written through as well).
std::string followLinks(const std::string& path, const std::string& userPath) {
    std::string current = path;
    for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) throw createError(userPath, errno);
        if (static_cast<std::size_t>(length) >= link.size()) {
            throw createError(userPath, ENAMETOOLONG);
        }
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : folderOf(current) + "/" + link;
    }
    throw createError(userPath, ELOOP);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh name beside the target: hidden, marked as ours, and short enough for any file
// system however long the target's own name is.
std::string temporaryNameBeside(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::size_t kNameKept = 96;
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    std::string folder = folderOf(target);
    if (!folder.ends_with('/')) folder += '/';
    return folder + "." + nameOf(target).substr(0, kNameKept) + "." + suffix + ".recolor-tmp";
}

void keepOwnerAndPermissions(int fd, const struct stat& replaced) {
    // Only root may hand a file to another owner; a failure leaves the file the writer's own.
    // The owner goes first because changing it clears the set-user-ID bits.
    if (::geteuid() == 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, replaced.st_uid, replaced.st_gid);
    }
    [[maybe_unused]] const int ignored = ::fchmod(fd, replaced.st_mode & 07777);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
    if (path.empty()) throw createError(path, ENOENT);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw createError(path, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            openDirectly(path);
            return;
        }
        target_ = followLinks(path, path_);
        // Replacing goes through the folder; a file the user may not write stays refused.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            throw createError(path, errno);
        }
        openTemporaryBeside(target_);
        keepOwnerAndPermissions(fd_.get(), status);
        return;
    }
    if (errno != ENOENT) throw createError(path, errno);
    target_ = followLinks(path, path_);
    openTemporaryBeside(target_);
}

void AtomicFileWriter::openTemporaryBeside(const std::string& target) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = temporaryNameBeside(target);
        // Mode 0666 less the umask, as any newly created file gets.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = FileDescriptor(fd);
            temporary_ = std::move(name);
            return;
        }
        if (errno != EEXIST) throw createError(path_, errno, target);
    }
    throw createError(path_, EEXIST);
}

void AtomicFileWriter::openDirectly(const std::string& path) {
    fd_ = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd_.valid()) throw createError(path, errno);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_ && !temporary_.empty()) {
        fd_.close();
        ::unlink(temporary_.c_str());
    }
}

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (!fd_.valid()) throw PictureFileError(kWriteErrorMessage);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - done, kLargestTransfer);
        const ssize_t written = ::write(fd_.get(), bytes.data() + done, piece);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw PictureFileError(kWriteErrorMessage);
        done += static_cast<std::size_t>(written);
    }
}

void AtomicFileWriter::commit() {
    if (committed_) return;
    if (temporary_.empty()) {
        if (!fd_.close()) throw PictureFileError(kWriteErrorMessage);
        committed_ = true;
        return;
    }
    if (::fsync(fd_.get()) != 0 || !fd_.close() ||
        ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw PictureFileError(kWriteErrorMessage);
    }
    committed_ = true;
    // The new name is made durable too; the file is already in place if this fails.
    const FileDescriptor folder(
        ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
}

void ignoreFileSizeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace recolor
