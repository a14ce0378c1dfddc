#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "files/program_arguments.h"
#include "text/utf8.h"

namespace recolor {
namespace {

struct LocalFreeing {
    void operator()(LPWSTR* arguments) const { ::LocalFree(arguments); }
};

}  // namespace

// The command line is the system's own, at most 32767 characters, so nothing here is sized by
// more than it allows.
std::vector<std::string> programArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeing> arguments(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!arguments || count < 1) return {};
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(count - 1));
    for (int i = 1; i < count; ++i) {
        const std::wstring_view argument(arguments.get()[i]);
        utf8.push_back(
            toWtf8({reinterpret_cast<const char16_t*>(argument.data()), argument.size()}));
    }
    return utf8;
}

}  // namespace recolor
