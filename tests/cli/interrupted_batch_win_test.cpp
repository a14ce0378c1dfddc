// Ctrl-C sent to a batch: the file under way is finished, none is started after it, the report
// and the message cover what was done, and no temporary file is left. Wine delivers Ctrl-C to
// every process of the console (group 0) only, not to a group of its own, and Ctrl-Break not at
// all, so Ctrl-Break, which takes the same path to 143, is not sent here.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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

struct Interrupted {
    DWORD status = 0;
    bool ended = false;
};

// Starts a batch of `files` slow conversions with the test's console, and sends `request` to
// the console once the first file is reported.
Interrupted interruptBatch(DWORD request, const fs::path& inputs, int files, const fs::path& out,
                           const fs::path& logs) {
    std::wstring commandLine = L"\"" + fs::path(RECOLOR_CLI_PATH).wstring() + L"\" --steps " +
                               std::wstring(200, L'1') + L" --jobs 1 --report \"" +
                               (logs / "report").wstring() + L"\" --output-dir \"" + out.wstring() +
                               L"\"";
    for (int i = 0; i < files; ++i) {
        commandLine += L" \"" + (inputs / ("p" + std::to_string(i) + ".bmp")).wstring() + L"\"";
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE err =
        ::CreateFileW((logs / "err").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = err;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Interrupted result;
    const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process) != 0;
    ::CloseHandle(err);
    if (!started) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (linesIn(logs / "report") == 0 && std::chrono::steady_clock::now() < deadline &&
           ::WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    }
    ::GenerateConsoleCtrlEvent(request, 0);
    result.ended = ::WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0;
    if (!result.ended) ::TerminateProcess(process.hProcess, 99);
    ::GetExitCodeProcess(process.hProcess, &result.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}

TEST(InterruptedBatch, CtrlCEndsTheBatchAfterTheFileUnderWay) {
    ::AllocConsole();  // refused when there is one already
    if (::GetConsoleCP() == 0) GTEST_SKIP() << "no console to send the requests through";
    // The requests reach this process too, which lets them pass.
    ::SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    constexpr int kFiles = 30;
    testing::ScratchFolder folder;
    fs::create_directory(folder.path() / "in");
    for (int i = 0; i < kFiles; ++i) {
        fs::copy_file(RECOLOR_SAMPLE_PATH,
                      folder.path() / "in" / ("p" + std::to_string(i) + ".bmp"));
    }
    testing::ScratchFolder logs;
    const fs::path out = folder.path() / "out";
    const Interrupted run =
        interruptBatch(CTRL_C_EVENT, folder.path() / "in", kFiles, out, logs.path());

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 130u);
    const std::size_t done = linesIn(logs.path() / "report");
    EXPECT_GE(done, 1u);
    EXPECT_LT(done, static_cast<std::size_t>(kFiles));
    // Every output whole, and no temporary file beside them.
    EXPECT_EQ(testing::namesIn(out).size(), done);
    const auto message = testing::readBytes((logs.path() / "err").string());
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "recolor-cli: Ctrl-C after " + std::to_string(done) + " of " +
                  std::to_string(kFiles) + " files; the rest were not started\n");
}

}  // namespace
}  // namespace recolor
