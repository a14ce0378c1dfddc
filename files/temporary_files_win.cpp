#include <windows.h>

#include <climits>
#include <map>
#include <mutex>
#include <string>

#include "files/file_calls_win.h"
#include "files/temporary_files.h"

// Windows tells a console program of Ctrl-C, Ctrl-Break, a closed console, a logoff or a
// shutdown by calling its control handlers on a thread of their own, newest first; the last
// one ends the process. Files marked for deletion go with the process anyway; the named
// temporaries are removed here first. A program that handles the events itself (an
// InterruptWatch) calls removeTemporaryFiles() when it ends on one.
namespace recolor {
namespace {

struct Watched {
    std::mutex mutex;
    std::map<int, std::wstring> paths;
    int nextSlot = 0;
};

Watched& watched() {
    static Watched instance;
    return instance;
}

BOOL WINAPI removeTemporariesAndGoOn(DWORD) {
    // Asked before the batch's own handler, which finishes the saves under way first.
    if (interruptsLeftToProgram()) return FALSE;
    removeTemporaryFiles();
    return FALSE;  // the next handler, in the end the system's, ends the process
}

}  // namespace

void removeTemporaryFiles() {
    Watched& all = watched();
    const std::lock_guard lock(all.mutex);
    // Each file was opened to allow its removal while it is open.
    for (const auto& [slot, path] : all.paths) ::DeleteFileW(path.c_str());
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) {
    static std::once_flag installed;
    std::call_once(installed, [] { ::SetConsoleCtrlHandler(removeTemporariesAndGoOn, TRUE); });
    std::wstring wide;
    if (file_calls::systemPath(path, wide) != 0) return;
    Watched& all = watched();
    const std::lock_guard lock(all.mutex);
    slot_ = all.nextSlot;
    all.nextSlot = all.nextSlot == INT_MAX ? 0 : all.nextSlot + 1;
    all.paths.emplace(slot_, std::move(wide));
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ < 0) return;
    Watched& all = watched();
    const std::lock_guard lock(all.mutex);
    all.paths.erase(slot_);
}

TemporaryFileName::~TemporaryFileName() {
    if (kept_) return;
    std::wstring wide;
    if (file_calls::systemPath(path_, wide) == 0) file_calls::removeFile(wide);
}

// A new file is marked for deletion until it is complete, so Windows removes it whatever ends
// the process: there is nothing to lock and no leftover to remove.
bool holdWhileWritten(const FileHandle&, FileHandle&) { return true; }

bool removeIfAbandoned(const std::string&) { return false; }

}  // namespace recolor
