#include "window/app_title.h"

#include "text/utf8.h"

namespace recolor {
namespace {

// What ends a folder in the program's path: Windows takes the backslash as well, which is an
// ordinary character of a name elsewhere.
#ifdef _WIN32
constexpr std::string_view kFolderEnds = "/\\";
#else
constexpr std::string_view kFolderEnds = "/";
#endif

// The small letter of a capital one, by the blocks' own arrangement: most capitals lie a fixed
// distance before their small letters, and those of Latin Extended-A alternate with them.
char16_t lowerCase(char16_t c) {
    const auto within = [c](char16_t first, char16_t last) { return c >= first && c <= last; };
    const auto after = [c](int distance) { return static_cast<char16_t>(c + distance); };
    if (within(u'A', u'Z') || within(0xC0, 0xDE)) return c == 0xD7 ? c : after(0x20);
    if (within(0x100, 0x12F) || within(0x132, 0x137) || within(0x14A, 0x177))
        return static_cast<char16_t>(c | 1);
    if (within(0x139, 0x148) || within(0x179, 0x17E)) return c % 2 != 0 ? after(1) : c;
    if (c == 0x178) return 0xFF;
    if (within(0x391, 0x3AB)) return c == 0x3A2 ? c : after(0x20);
    if (within(0x410, 0x42F) || within(0xFF21, 0xFF3A)) return after(0x20);
    if (within(0x400, 0x40F)) return after(0x50);
    return c;
}

}  // namespace

std::string applicationTitle(std::string_view programPath) {
    const std::size_t folderEnd = programPath.find_last_of(kFolderEnds);
    std::string_view name =
        folderEnd == std::string_view::npos ? programPath : programPath.substr(folderEnd + 1);
    name = name.substr(0, name.find('.'));
    std::u16string title = toUtf16(name);
    for (std::size_t i = 1; i < title.size(); ++i) title[i] = lowerCase(title[i]);
    return toUtf8(title);
}

}  // namespace recolor
