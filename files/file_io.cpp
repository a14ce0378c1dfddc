#include "files/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <random>
#include <utility>

#include "files/file_calls.h"
#include "files/paths.h"
#include "files/system_messages.h"
#include "picture/errors.h"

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
    const int result = file_calls::close(std::exchange(fd_, -1));
    return result == 0 || errno == EINTR;
}

namespace {

// Reads and writes are split so that one call never asks for more than Linux hands over.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// A regular file up to this size is read in one call, and writes up to this size are gathered
// into one: a reader's or a writer's small pieces (a BMP's headers, then its rows) would
// otherwise cost a call each, which a batch of small files feels.
constexpr std::size_t kGatheredBytes = std::size_t{256} << 10;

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

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - done, kLargestTransfer);
        const ssize_t written = file_calls::write(fd, bytes.data() + done, piece);
        if (written <= 0) throw PictureFileError(kWriteErrorMessage);
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

FileByteSource::FileByteSource(const std::string& path)
    : FileByteSource(
          FileDescriptor(file_calls::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)), path) {}

FileByteSource FileByteSource::standardInput(const std::string& name) {
    // A copy of the descriptor, so that closing the source leaves standard input open.
    return FileByteSource(FileDescriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)), name);
}

FileByteSource::FileByteSource(FileDescriptor fd, const std::string& path) : fd_(std::move(fd)) {
    if (!fd_.valid()) throw openError(path, errno);
    struct stat status {};
    if (file_calls::fstat(fd_.get(), &status) != 0) throw openError(path, errno);
    if (S_ISDIR(status.st_mode)) throw openError(path, EISDIR);
    // Pipes and devices give no size, and some files of the system's own report 0.
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        length_ = static_cast<std::uint64_t>(status.st_size);
    }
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
    if (done == wanted && target.size() > wanted) {
        std::array<std::uint8_t, 1> probe{};
        if (readUntilFullOrEnd(probe) != 0) failOutOfMemory();
    }
    return done;
}

std::size_t FileByteSource::readUntilFullOrEnd(std::span<std::uint8_t> target) {
    std::size_t done = 0;
    while (done < target.size()) {
        const std::size_t piece = std::min(target.size() - done, kLargestTransfer);
        const ssize_t got = file_calls::read(fd_.get(), target.data() + done, piece);
        if (got < 0) throw PictureFileError(kReadErrorMessage);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void DescriptorByteSink::write(std::span<const std::uint8_t> bytes) { writeAll(fd_, bytes); }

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

// Fresh names are tried until one is free.
constexpr int kNameAttempts = 100;

constexpr mode_t kNewFileMode = 0666;  // less the umask, as any newly created file gets

std::atomic<KeptFolders*> keptFolders{nullptr};

FileDescriptor openFolder(const std::string& folder) {
    return FileDescriptor(file_calls::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void syncFolder(const std::string& folder) {
    if (const KeptFolders* kept = keptFolders.load(); kept != nullptr && kept->sync(folder)) {
        return;
    }
    const FileDescriptor opened = openFolder(folder);
    if (opened.valid()) file_calls::fsync(opened.get());
}

}  // namespace

KeptFolders::KeptFolders() {
    KeptFolders* none = nullptr;
    keptFolders.compare_exchange_strong(none, this);
}

KeptFolders::~KeptFolders() {
    KeptFolders* self = this;
    keptFolders.compare_exchange_strong(self, nullptr);
}

bool KeptFolders::sync(const std::string& folder) const {
    int fd = -1;
    {
        const std::lock_guard lock(mutex_);
        auto found = open_.find(folder);
        if (found == open_.end() && open_.size() < kMostKept) {
            FileDescriptor opened = openFolder(folder);
            // A folder that cannot be opened is tried again by the next save into it.
            if (opened.valid()) found = open_.emplace(folder, std::move(opened)).first;
        }
        if (found == open_.end()) return false;
        fd = found->second.get();
    }
    // The descriptor stays open as long as this object, so no other thread closes it now.
    file_calls::fsync(fd);
    return true;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
    if (path.empty()) throw createError(path, ENOENT);
    struct stat status {};
    // A path that is no link, or names nothing yet, is the target itself: one look at it
    // suffices, which a batch of small files feels.
    if (file_calls::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) throw createError(path, errno);
        target_ = path;
        openBeside(target_, kNewFileMode);
        return;
    }
    const bool link = S_ISLNK(status.st_mode);
    if (!link || file_calls::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw createError(path, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            openDirectly(path);
            return;
        }
        target_ = link ? followLinks(path, path_) : path;
        // Replacing goes through the folder; a file the user may not write stays refused.
        if (file_calls::access(target_.c_str(), W_OK) != 0) throw createError(path, errno);
        // The new file never allows more than the replaced one, not even for a moment.
        openBeside(target_, status.st_mode & 0777);
        keepOwnerAndPermissions(status);
        return;
    }
    if (errno != ENOENT) throw createError(path, errno);
    target_ = followLinks(path, path_);
    openBeside(target_, kNewFileMode);
}

void AtomicFileWriter::openBeside(const std::string& target, mode_t mode) {
    const int fd = file_calls::openUnnamed(folderOf(target).c_str(), O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
        fd_ = FileDescriptor(fd);
        unnamed_ = true;
        return;
    }
    if (errno != EOPNOTSUPP) throw createError(path_, errno, target);
    openNamedBeside(target, mode);
}

void AtomicFileWriter::openNamedBeside(const std::string& target, mode_t mode) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryNameBeside(target);
        const int fd =
            file_calls::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = FileDescriptor(fd);
            temporary_ = std::make_unique<TemporaryFileName>(name);
            return;
        }
        if (errno != EEXIST) throw createError(path_, errno, target);
    }
    throw createError(path_, EEXIST);
}

void AtomicFileWriter::openDirectly(const std::string& path) {
    fd_ = FileDescriptor(file_calls::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd_.valid()) throw createError(path, errno);
    direct_ = true;
}

void AtomicFileWriter::keepOwnerAndPermissions(const struct stat& replaced) {
    // Only root may hand a file to another owner; a failure leaves the file the writer's own.
    // The owner goes first because changing it clears the set-user-ID bits.
    if (::geteuid() == 0 && (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored =
            file_calls::fchown(fd_.get(), replaced.st_uid, replaced.st_gid);
    }
    // The umask may have narrowed the file below the replaced one's permissions.
    if (file_calls::fchmod(fd_.get(), replaced.st_mode & 07777) != 0) {
        throw createError(path_, errno);
    }
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (!fd_.valid()) throw PictureFileError(kWriteErrorMessage);
    if (pending_.size() + bytes.size() > kGatheredBytes) writePending();
    if (bytes.size() <= kGatheredBytes) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    } else {
        writeAll(fd_.get(), bytes);
    }
    written_ += bytes.size();
}

void AtomicFileWriter::writePending() {
    if (pending_.empty()) return;
    writeAll(fd_.get(), pending_);
    pending_.clear();
}

void AtomicFileWriter::commit() {
    if (committed_) return;
    if (!fd_.valid()) throw PictureFileError(kWriteErrorMessage);
    writePending();
    if (direct_) {
        if (!fd_.close()) throw PictureFileError(kWriteErrorMessage);
        committed_ = true;
        return;
    }
    if (file_calls::fsync(fd_.get()) != 0) throw PictureFileError(kWriteErrorMessage);
    if (unnamed_) giveUnnamedFileAName();
    if (!fd_.close() || file_calls::rename(temporary_->path().c_str(), target_.c_str()) != 0) {
        throw PictureFileError(kWriteErrorMessage);
    }
    committed_ = true;
    temporary_->keep();
    temporary_.reset();
    // The new name is made durable too; the file is already in place if this fails.
    syncFolder(folderOf(target_));
}

// A name cannot be given over an existing file, so the complete file takes a temporary name
// first, and the rename then replaces the target in one step.
void AtomicFileWriter::giveUnnamedFileAName() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryNameBeside(target_);
        if (file_calls::linkUnnamed(fd_.get(), name.c_str()) == 0) {
            temporary_ = std::make_unique<TemporaryFileName>(name);
            return;
        }
        if (errno != EEXIST) throw PictureFileError(kWriteErrorMessage);
    }
    throw PictureFileError(kWriteErrorMessage);
}

void ignoreFileSizeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

void readFromFile(const std::string& path, const std::function<void(ByteSource&)>& read) {
    FileByteSource source(path);
    read(source);
}

std::uint64_t writeToFile(const std::string& path, const std::function<void(ByteSink&)>& write) {
    AtomicFileWriter file(path);
    write(file);
    file.commit();
    return file.bytesWritten();
}

}  // namespace recolor
