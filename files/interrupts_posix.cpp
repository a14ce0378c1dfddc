/*
 * Catches SIGINT and SIGTERM while an InterruptWatch lives, keeping each earlier action for the
 * destructor to put back. The handler and the watch share two atomics: the first signal sets
 * stopRequested and records its number for interruption(). The constructor resets both, so a new
 * watch does not inherit an earlier request.
 */
#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "files/interrupts.h"
#include "files/temporary_files.h"

namespace recolor {
namespace {

constexpr std::array<int, 2> kSignals{SIGINT, SIGTERM};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used in a signal handler");

std::atomic<bool> stopRequested{false};
std::atomic<int> firstSignal{0};

void onSignal(int signal) {
    // exchange tests and sets in one step, so of two signals that arrive close together only one
    // takes the first request's path.
    if (stopRequested.exchange(true)) {
        // The saves' own handlers, which would remove their temporary files, are not
        // installed while this one is.
        removeTemporaryFiles();
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    firstSignal.store(signal);
}

}  // namespace

struct InterruptWatch::EarlierHandling {
    std::array<struct sigaction, kSignals.size()> actions{};
};

InterruptWatch::InterruptWatch() : earlier_(std::make_unique<EarlierHandling>()) {
    firstSignal.store(0);
    stopRequested.store(false);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A worker waiting in a system call carries on with its file.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction& previous = earlier_->actions[i];
        ::sigaction(kSignals[i], nullptr, &previous);
        // With SA_SIGINFO the handler sits in sa_sigaction, so sa_handler is compared with SIG_IGN
        // only without that flag.
        const bool ignored =
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
        if (!ignored) ::sigaction(kSignals[i], &action, nullptr);
    }
}

InterruptWatch::~InterruptWatch() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &earlier_->actions[i], nullptr);
    }
}

const std::atomic<bool>* InterruptWatch::stopFlag() const { return &stopRequested; }

std::optional<Interruption> InterruptWatch::interruption() const {
    const int signal = firstSignal.load();
    if (signal == 0) return std::nullopt;
    // As shells count it, SIGINT (2) gives 130; only the two signals are caught, so any other is
    // SIGTERM.
    return Interruption{signal == SIGINT ? "SIGINT" : "SIGTERM", 128 + signal};
}

}  // namespace recolor
