// Starts recolor-cli.exe as a Windows program starts another: one command line, quoted as the
// C runtime and CommandLineToArgvW read it back, with the standard handles given as files.
#include <windows.h>

#include <string>
#include <vector>

#include "cli_program.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor::testing {
namespace {

// Converts in two calls: the first only measures the UTF-16 length and the second fills the
// string; empty input returns at once.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

// Backslashes are literal except before a quote, where each pair stands for one.
std::wstring quoted(const std::wstring& argument) {
    // An argument without whitespace or quotes is passed as it is; an empty one is quoted so that
    // it stays an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote, so a\"b becomes
        // "a\\\"b".
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// Owns one inheritable file handle for a child's standard stream and closes it on destruction; it
// cannot be copied, so no handle is closed twice.
class InheritedFile {
  public:
    InheritedFile(const std::wstring& path, bool write) {
        // bInheritHandle TRUE lets the child started with handle inheritance receive this handle.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        // Writing truncates or creates the file; reading needs an existing one, and on failure the
        // handle is INVALID_HANDLE_VALUE and is not closed.
        handle_ =
            ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                          write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    InheritedFile(const InheritedFile&) = delete;
    InheritedFile& operator=(const InheritedFile&) = delete;
    ~InheritedFile() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string textOf(const std::filesystem::path& path) {
    const auto bytes = readBytes(path.string());
    return {bytes.begin(), bytes.end()};
}

}  // namespace

ProgramRun runCli(const std::vector<std::string>& arguments, const std::filesystem::path& logs,
                  const std::filesystem::path& input) {
    ProgramRun result;
    {
        // With no input file the child reads from the NUL device.
        const InheritedFile in(input.empty() ? std::wstring(L"NUL") : input.wstring(), false);
        const InheritedFile out((logs / "out").wstring(), true);
        const InheritedFile err((logs / "err").wstring(), true);
        // The program's path leads the command line, quoted by the same rules as the arguments.
        std::wstring commandLine = quoted(wide(RECOLOR_CLI_PATH));
        for (const std::string& argument : arguments) commandLine += L" " + quoted(wide(argument));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION process{};
        // Handles are inherited, so the child gets the three standard handles; if the start fails
        // the status stays -1.
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process) == 0) {
            return result;
        }
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        // The status is set only when the exit code can be read.
        if (::GetExitCodeProcess(process.hProcess, &code) != 0)
            result.status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // The block above has closed the handles, so the files are read after the child has ended and
    // this process has released them.
    result.out = textOf(logs / "out");
    result.err = textOf(logs / "err");
    return result;
}

// A console's output cannot be read back as a terminal's can: the console is checked by hand.
std::string whyNoPseudoTerminal() {
    // Any non-empty reason makes the terminal test skip.
    return "Windows gives no pseudo-terminal whose output a test can read";
}

ProgramRun runCliOnTerminal(const std::vector<std::string>&, const std::filesystem::path&, int,
                            bool) {
    // Only a default result with status -1.
    return {};
}

}  // namespace recolor::testing
