// A save whose process is ended half-way (TerminateProcess, as the task manager ends it) or
// interrupted (Ctrl-C) leaves the earlier file as it was and nothing else in the folder: the new
// file is marked for deletion until it is complete, and the system removes it with the process;
// a file under a temporary name is removed by the console's interrupt handler.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

#include "files/file_calls.h"
#include "formats/any_picture.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using file_calls::Call;
using file_calls::Fault;

// The child's orders, from its environment.
constexpr const char* kTargetVariable = "RECOLOR_TEST_SAVE_TARGET";
constexpr const char* kPauseVariable = "RECOLOR_TEST_SAVE_PAUSE";
constexpr const char* kReadyVariable = "RECOLOR_TEST_SAVE_READY";
constexpr const char* kNamedVariable = "RECOLOR_TEST_SAVE_NAMED";

Call pauseAt = Call::Write;
HANDLE ready = nullptr;
bool halfWritten = false;
bool refuseMark = false;

Fault stopWhenPlanned(Call call) {
    if (call == Call::OpenUnnamed && refuseMark) return {EOPNOTSUPP};
    // The first write is cut short, so that a pause at a write finds the file half written.
    if (call == Call::Write && !halfWritten) {
        halfWritten = true;
        return {0, true};
    }
    if (call == pauseAt) {
        ::SetEvent(ready);
        ::Sleep(INFINITE);
    }
    return {};
}

// Run by the parent in a process of its own; skipped in an ordinary run.
TEST(InterruptedSaveChild, SavesUntilItIsEnded) {
    const char* target = std::getenv(kTargetVariable);
    const char* pause = std::getenv(kPauseVariable);
    const char* event = std::getenv(kReadyVariable);
    if (target == nullptr || pause == nullptr || event == nullptr) GTEST_SKIP();
    pauseAt = static_cast<Call>(std::atoi(pause));
    refuseMark = std::getenv(kNamedVariable) != nullptr;
    ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, event);
    ASSERT_NE(ready, nullptr);
    file_calls::setFaultHook(stopWhenPlanned);
    testing::saveBmpFile(Picture::create(2400, 1600, PixelFormat{24, {}}), target);
    FAIL() << "the save never reached the pause";
}

std::wstring ownProgram() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

struct Interruption {
    const char* name;
    bool named;      // the file system refuses the deletion mark
    bool interrupt;  // Ctrl-C, rather than TerminateProcess
    Call pauseAt;
};

// Starts a child that saves over a small file and pauses at `c.pauseAt`, ends it, and checks
// that the folder holds the earlier file alone.
void expectNothingLostWhenEnded(const Interruption& c) {
    SCOPED_TRACE(c.name);
    testing::BmpFixture small{.width = 3, .height = 3};
    small.pixels = testing::patternBytes(3 * 12);
    const std::vector<std::uint8_t> earlier = small.bytes();
    testing::ScratchFolder folder;
    const std::string target = folder.file("photo.bmp");
    testing::writeBytes(target, earlier);
    const std::string eventName = "recolor-test-save-" + std::to_string(::GetCurrentProcessId());
    const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(event, nullptr);
    ::SetEnvironmentVariableA(kTargetVariable, target.c_str());
    ::SetEnvironmentVariableA(kPauseVariable, std::to_string(static_cast<int>(c.pauseAt)).c_str());
    ::SetEnvironmentVariableA(kReadyVariable, eventName.c_str());
    ::SetEnvironmentVariableA(kNamedVariable, c.named ? "1" : nullptr);
    std::wstring command =
        L"\"" + ownProgram() + L"\" --gtest_filter=InterruptedSaveChild.SavesUntilItIsEnded";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &child));
    ::SetEnvironmentVariableA(kTargetVariable, nullptr);
    const HANDLE waited[] = {event, child.hProcess};
    const DWORD woken = ::WaitForMultipleObjects(2, waited, FALSE, 60'000);
    bool endedByItself = false;
    if (c.interrupt) {
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        endedByItself = ::WaitForSingleObject(child.hProcess, 60'000) == WAIT_OBJECT_0;
    }
    ::TerminateProcess(child.hProcess, 1);
    ::WaitForSingleObject(child.hProcess, 60'000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(event);

    EXPECT_EQ(woken, WAIT_OBJECT_0) << "the child did not reach the pause";
    if (c.interrupt) {
        EXPECT_TRUE(endedByItself) << "Ctrl-C did not end the child";
    }
    EXPECT_EQ(testing::readFileBytes(target), earlier);
    EXPECT_EQ(folder.names(), std::set<std::string>{"photo.bmp"});
}

TEST(InterruptedSave, AnEndedSaveLeavesTheEarlierFileAndNothingElse) {
    for (const Interruption& c : {
             Interruption{"ended while writing", false, false, Call::Write},
             Interruption{"ended before the file is flushed", false, false, Call::Fsync},
             Interruption{"ended just before the mark is taken off", false, false, Call::Link},
         }) {
        expectNothingLostWhenEnded(c);
    }
}

TEST(InterruptedSave, AnInterruptedSaveLeavesTheEarlierFileAndNothingElse) {
    ::AllocConsole();  // refused when there is one already
    // Wine gives a program a console only when it runs on a terminal.
    if (::GetConsoleCP() == 0) GTEST_SKIP() << "no console to send Ctrl-C through";
    // Ctrl-C reaches every process of the console, this one too, which lets it pass.
    ::SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    for (const Interruption& c : {
             Interruption{"once the mark is off, just before the move", false, true, Call::Rename},
             Interruption{"named temporary, while writing", true, true, Call::Write},
             Interruption{"named temporary, before it is flushed", true, true, Call::Fsync},
         }) {
        expectNothingLostWhenEnded(c);
    }
}

}  // namespace
}  // namespace recolor
