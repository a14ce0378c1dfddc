// A save whose process is ended half-way (TerminateProcess, as the task manager ends it)
// leaves the earlier file as it was and nothing else in the folder: the new file is marked for
// deletion until it is complete, and the system removes it with the process.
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

Call pauseAt = Call::Write;
HANDLE ready = nullptr;
bool halfWritten = false;

Fault stopWhenPlanned(Call call) {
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

TEST(InterruptedSave, TheTargetIsTheEarlierFileAndNothingIsLeft) {
    const struct {
        const char* name;
        Call pauseAt;
    } cases[] = {
        {"ended while writing", Call::Write},
        {"ended before the file is flushed", Call::Fsync},
        {"ended just before the mark is taken off", Call::Link},
    };
    testing::BmpFixture small{.width = 3, .height = 3};
    small.pixels = testing::patternBytes(3 * 12);
    const std::vector<std::uint8_t> earlier = small.bytes();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchFolder folder;
        const std::string target = folder.file("photo.bmp");
        testing::writeBytes(target, earlier);
        const std::string eventName =
            "recolor-test-save-" + std::to_string(::GetCurrentProcessId());
        const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        ASSERT_NE(event, nullptr);
        ::SetEnvironmentVariableA(kTargetVariable, target.c_str());
        ::SetEnvironmentVariableA(kPauseVariable,
                                  std::to_string(static_cast<int>(c.pauseAt)).c_str());
        ::SetEnvironmentVariableA(kReadyVariable, eventName.c_str());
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
        ::TerminateProcess(child.hProcess, 1);
        ::WaitForSingleObject(child.hProcess, 60'000);
        ::CloseHandle(child.hThread);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(event);

        EXPECT_EQ(woken, WAIT_OBJECT_0) << "the child did not reach the pause";
        EXPECT_EQ(testing::readFileBytes(target), earlier);
        EXPECT_EQ(folder.names(), std::set<std::string>{"photo.bmp"});
    }
}

}  // namespace
}  // namespace recolor
