#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "files/interrupts.h"
#include "files/temporary_files.h"

namespace recolor {
namespace {

// The console's requests, which a console program gets on a thread the system starts for the
// purpose. Ctrl-C and Ctrl-Break end the process only once the handlers return; closing the
// console, logging off and shutting down end it when the handler returns, or after a few
// seconds (five for a closing console) whatever it does.
constexpr DWORD kNoRequest = 0xFFFFFFFF;
// What the batch may take to end its files under way once the console closes, before the
// system ends the process: the temporary files are removed in time.
constexpr auto kCloseGrace = std::chrono::milliseconds(4000);

std::atomic<bool> stopRequested{false};
std::atomic<DWORD> firstRequest{kNoRequest};
std::atomic<bool> watchEnded{true};

// The batch stops as it does for Ctrl-C, and the summary and report it writes come before the
// end. A process ended here still leaves no temporary file.
void waitForTheBatch() {
    const auto deadline = std::chrono::steady_clock::now() + kCloseGrace;
    while (!watchEnded.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!watchEnded.load()) {
        removeTemporaryFiles();
        return;
    }
    // The program ends on its own now, with its own exit status; returning would end it
    // with the system's.
    std::this_thread::sleep_until(deadline);
}

BOOL WINAPI onConsoleRequest(DWORD request) {
    switch (request) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (stopRequested.exchange(true)) {
                // The saves' own handlers leave the request to this one, so the files go here;
                // the system's handling then ends the process as the request would have.
                removeTemporaryFiles();
                return FALSE;
            }
            firstRequest.store(request);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            DWORD none = kNoRequest;
            firstRequest.compare_exchange_strong(none, request);
            stopRequested.store(true);
            waitForTheBatch();
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

// A process started with Ctrl-C ignored (SetConsoleCtrlHandler(NULL, TRUE), inherited, or
// given to every process started in a group of its own) is not sent Ctrl-C at all, handlers
// or none, so it stays ignored as the header asks.
struct InterruptWatch::EarlierHandling {};

InterruptWatch::InterruptWatch() : earlier_(std::make_unique<EarlierHandling>()) {
    firstRequest.store(kNoRequest);
    stopRequested.store(false);
    watchEnded.store(false);
    leaveInterruptsToProgram(true);
    ::SetConsoleCtrlHandler(onConsoleRequest, TRUE);
}

InterruptWatch::~InterruptWatch() {
    ::SetConsoleCtrlHandler(onConsoleRequest, FALSE);
    leaveInterruptsToProgram(false);
    watchEnded.store(true);
}

const std::atomic<bool>* InterruptWatch::stopFlag() const { return &stopRequested; }

// The statuses a POSIX shell gives for SIGINT and SIGTERM, which scripts already test for:
// Ctrl-C is the one a person types, the others ask the program to end as SIGTERM does.
std::optional<Interruption> InterruptWatch::interruption() const {
    switch (firstRequest.load()) {
        case kNoRequest:
            return std::nullopt;
        case CTRL_C_EVENT:
            return Interruption{"Ctrl-C", 130};
        case CTRL_BREAK_EVENT:
            return Interruption{"Ctrl-Break", 143};
        case CTRL_CLOSE_EVENT:
            return Interruption{"the console's closing", 143};
        default:
            return Interruption{"the session's end", 143};
    }
}

}  // namespace recolor
