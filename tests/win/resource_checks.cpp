// What recolor.exe carries, read from the program file as data: the manifest's settings, the
// icon, the version and the sample photograph.
#include <windows.h>

#include <string>

#include "tests/win/window_checks.h"
#include "win/resource_ids.h"

namespace recolor::win::driver {
namespace {

// Reads one resource's raw bytes into a std::string of exactly SizeofResource bytes, so text that
// has no terminating zero is still taken whole. A missing resource or one that fails to load or
// lock gives an empty string, and every later search in it then fails as a check instead of
// crashing.
std::string resourceText(HMODULE program, const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(program, name, type);
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return {};
    return {static_cast<const char*>(bytes), SizeofResource(program, found)};
}

}  // namespace

void checkResources(const std::wstring& programPath, HWND window, Checks& checks) {
    // Loading as a data file and image resource maps the program's file without running any of its
    // code, yet FindResourceW still works on the returned handle.
    HMODULE program = LoadLibraryExW(programPath.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    checks.expect(program != nullptr, "the program file opens as data");
    // Every later resource read needs the handle, so nothing else can be checked without it.
    if (program == nullptr) return;
    // Resource ID 1 of type RT_MANIFEST is the manifest the loader applies to an .exe.
    const std::string manifest = resourceText(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
    // Each setting is a plain substring search, checked on its own, so a report names every
    // setting that is missing, not just the first.
    for (const char* setting :
         {"<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<",
          ">PerMonitorV2<", "<longPathAware", "Microsoft.Windows.Common-Controls",
          "level=\"asInvoker\""}) {
        checks.expect(manifest.find(setting) != std::string::npos,
                      std::string("the manifest says ") + setting);
    }
    // Only that an icon group named MAINICON exists; its images are not read.
    checks.expect(FindResourceW(program, L"MAINICON", RT_GROUP_ICON) != nullptr, "the icon");
    const std::string sample =
        resourceText(program, MAKEINTRESOURCEW(RECOLOR_SAMPLE_PHOTOGRAPH), RT_RCDATA);
    checks.expect(sample.size() == 2654262 && sample.starts_with("BM"),
                  "the sample photograph's BMP file");
    // The manifest and sample were copied into strings, so they stay valid after the module is
    // released here.
    FreeLibrary(program);

    DWORD ignored = 0;
    // A zero size, which is what a file without version data gives, leaves the buffer empty, and
    // `read` below is then false without calling the other two functions.
    std::string version(GetFileVersionInfoSizeW(programPath.c_str(), &ignored), '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    const bool read =
        !version.empty() &&
        GetFileVersionInfoW(programPath.c_str(), 0, static_cast<DWORD>(version.size()),
                            version.data()) &&
        VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
    // `read` comes first so `fixed` is dereferenced only after VerQueryValueW has set it.
    checks.expect(read && fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0 &&
                      fixed->dwProductVersionMS == 0x00010000,
                  "version 1.0.0.0");
    WORD* translation = nullptr;
    // The translation entry is a language WORD followed by a code-page WORD; `length >= 4` makes
    // sure both are there before they are indexed.
    checks.expect(read &&
                      VerQueryValueW(version.data(), L"\\VarFileInfo\\Translation",
                                     reinterpret_cast<void**>(&translation), &length) &&
                      length >= 4 && translation[0] == 0x0409 && translation[1] == 1252,
                  "the version is in US English, code page 1252");

    // The manifest as the system took it: the window is aware of its monitor's DPI.
    checks.expect(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window)) ==
                      DPI_AWARENESS_PER_MONITOR_AWARE,
                  "the window is per-monitor DPI aware");
}

}  // namespace recolor::win::driver
