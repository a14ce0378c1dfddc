#include "files/temporary_files.h"

#include <atomic>
#include <cstddef>
#include <random>

#include "files/paths.h"

namespace recolor {
namespace {

std::atomic<bool> leftToProgram{false};

}  // namespace

void leaveInterruptsToProgram(bool left) { leftToProgram.store(left); }

bool interruptsLeftToProgram() { return leftToProgram.load(); }

std::string temporaryNameBeside(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::size_t kNameKept = 96;
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    std::string folder = folderOf(target);
    if (!folder.ends_with('/')) folder += '/';
    return folder + "." + fileNameOf(target).substr(0, kNameKept) + "." + suffix + ".recolor-tmp";
}

}  // namespace recolor
