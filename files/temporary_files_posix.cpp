#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "files/file_calls_posix.h"
#include "files/temporary_files.h"

namespace recolor {
namespace {

// The handler may only read memory that never moves and call what is safe in a signal
// handler, so the names wait in fixed slots, one for each save in progress.
enum SlotState : int { Free, Filling, Armed };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

constexpr std::size_t kSlots = 32;
std::array<Slot, kSlots> slots;

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void removeTemporaryFiles() {
    for (Slot& slot : slots) {
        if (slot.state.load() == Armed) ::unlink(slot.path);
    }
}

namespace {

void removeTemporariesAndEnd(int signal) {
    removeTemporaryFiles();
    // The action is the default one again (SA_RESETHAND); the signal, blocked while this
    // handler runs, ends the process as soon as it returns.
    ::raise(signal);
}

void installHandlers() {
    for (const int signal : kCleanedSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool isDefault =
            (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
        if (!isDefault) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    if (path.size() >= PATH_MAX) return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(Armed);
        slot_ = static_cast<int>(i);
        return;
    }
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ >= 0) slots[static_cast<std::size_t>(slot_)].state.store(Free);
}

TemporaryFileName::~TemporaryFileName() {
    // Closed first, as the file itself is: NFS keeps an open file that loses its name under
    // another one until it is closed. A rerun's cleaner that takes the lock now finds either
    // no such name or a file about to be removed anyway.
    held_.close();
    if (!kept_) file_calls::unlink(path_.c_str());
}

bool holdWhileWritten(const FileHandle& file, FileHandle& held) {
    const int fd = file_calls::descriptorOf(file);
    if (file_calls::tryLock(fd, true) != 0) {
        // A file system without locks (some FUSE ones, NFS without its lock service) gets the
        // save all the same, unguarded.
        return errno != EAGAIN;
    }
    // The lock outlives the descriptor the file is written through, which is closed before
    // the rename; where none can be had the lock ends there instead.
    held = FileHandle(file_calls::duplicate(fd));
    return true;
}

bool removeIfAbandoned(const std::string& path) {
    // Not opened to write, which the file's permissions may forbid to anyone but its writer;
    // never through a link, and without waiting for the writer of a pipe.
    const FileHandle file(
        file_calls::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return false;
    const int fd = file_calls::descriptorOf(file);
    struct stat opened {};
    if (file_calls::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        file_calls::tryLock(fd, false) != 0) {
        return false;
    }
    // The name must still be the file that was locked: its writer may have renamed it into
    // its target's place in between, and a fresh save may have taken the name since.
    struct stat named {};
    if (file_calls::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return false;
    }
    return file_calls::unlink(path.c_str()) == 0;
}

}  // namespace recolor
