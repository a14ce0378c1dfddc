// Ctrl-Break sent to a batch: the file under way is finished, none is started after it, the
// report and the message cover what was done, and no temporary file is left.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

namespace fs = std::filesystem;

std::size_t linesIn(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    return lines;
}

TEST(InterruptedBatch, CtrlBreakEndsTheBatchAfterTheFileUnderWay) {
    // A process of a group of its own shares the test's console, which it needs to be sent
    // the request; where the test has none, it gets one of its own.
    ::AllocConsole();  // refused when there is one already
    if (::GetConsoleCP() == 0) GTEST_SKIP() << "no console to send Ctrl-Break through";
    testing::ScratchFolder folder;
    testing::ScratchFolder logs;
    constexpr int kFiles = 30;
    std::wstring commandLine = fs::path(RECOLOR_CLI_PATH).wstring();
    commandLine = L"\"" + commandLine + L"\" --steps " + std::wstring(200, L'1') + L" --jobs 1 --report \"" +
                  (logs.path() / "report").wstring() + L"\" --output-dir \"" +
                  (folder.path() / "out").wstring() + L"\"";
    fs::create_directory(folder.path() / "in");
    for (int i = 0; i < kFiles; ++i) {
        const fs::path input = folder.path() / "in" / ("p" + std::to_string(i) + ".bmp");
        fs::copy_file(RECOLOR_SAMPLE_PATH, input);
        commandLine += L" \"" + input.wstring() + L"\"";
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE err =
        ::CreateFileW((logs.path() / "err").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = err;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    ASSERT_NE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process),
              0);
    ::CloseHandle(err);

    // Sent once the first file is done, and again until the program takes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (linesIn(logs.path() / "report") == 0 && std::chrono::steady_clock::now() < deadline &&
           ::WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    }
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
    const bool ended = ::WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process.hProcess, 99);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    ASSERT_TRUE(ended);
    EXPECT_EQ(status, 143u);
    const std::size_t done = linesIn(logs.path() / "report");
    EXPECT_GE(done, 1u);
    EXPECT_LT(done, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(testing::namesIn(folder.path() / "out").size(), done);
    const auto message = testing::readBytes((logs.path() / "err").string());
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "recolor-cli: Ctrl-Break after " + std::to_string(done) + " of " +
                  std::to_string(kFiles) + " files; the rest were not started\n");
}

}  // namespace
}  // namespace recolor
