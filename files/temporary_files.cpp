#include "files/temporary_files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <random>

#include "files/paths.h"

namespace recolor {
namespace {

std::atomic<bool> leftToProgram{false};

// The first `most` bytes of a name. Windows takes names as UTF-16, so a character cut in two
// there would make the name unusable; it is left out whole.
std::string namePart(const std::string& name, std::size_t most) {
    std::size_t kept = std::min(name.size(), most);
    if (nativePathStyle() == PathStyle::Windows) {
        while (kept > 0 && kept < name.size() &&
               (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) {
            --kept;
        }
    }
    return name.substr(0, kept);
}

}  // namespace

void leaveInterruptsToProgram(bool left) { leftToProgram.store(left); }

bool interruptsLeftToProgram() { return leftToProgram.load(); }

std::string temporaryNameBeside(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::size_t kNameKept = 96;
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return joinedPath(folderOf(target), "." + namePart(fileNameOf(target), kNameKept) + "." +
                                            suffix + ".recolor-tmp");
}

}  // namespace recolor
