#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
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
    if (!kept_) file_calls::unlink(path_.c_str());
}

}  // namespace recolor
