#include "files/temporary_files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <random>
#include <string_view>
#include <unordered_set>

#include "files/folder_listing.h"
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

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 8;
constexpr std::string_view kTemporaryEnding = ".recolor-tmp";

// What every temporary name of a file with the name `name` starts with.
std::string temporaryNameStart(const std::string& name) {
    constexpr std::size_t kNameKept = 96;
    return "." + namePart(name, kNameKept) + ".";
}

// The start that `name` shares with every temporary name of its file, or nothing when it is
// not a temporary name at all.
std::optional<std::string_view> startOfTemporaryName(std::string_view name) {
    constexpr std::size_t kEnd = kRandomLetters + kTemporaryEnding.size();
    if (name.size() <= kEnd + 2 || !name.starts_with('.') || !name.ends_with(kTemporaryEnding)) {
        return std::nullopt;
    }
    const std::string_view letters = name.substr(name.size() - kEnd, kRandomLetters);
    if (letters.find_first_not_of(std::string_view(kLetters)) != std::string_view::npos) {
        return std::nullopt;
    }
    return name.substr(0, name.size() - kEnd);
}

}  // namespace

void leaveInterruptsToProgram(bool left) { leftToProgram.store(left); }

bool interruptsLeftToProgram() { return leftToProgram.load(); }

std::string temporaryNameBeside(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix(kRandomLetters, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return joinedPath(folderOf(target), temporaryNameStart(fileNameOf(target)) + suffix +
                                            std::string(kTemporaryEnding));
}

std::size_t removeLeftoverTemporaries(const std::string& folder,
                                      const std::vector<std::string>& names) {
    if (names.empty()) return 0;
    std::unordered_set<std::string> starts;
    starts.reserve(names.size());
    for (const std::string& name : names) starts.insert(temporaryNameStart(name));
    // Gathered first: removing names while the folder is listed may hide others from the list.
    std::vector<std::string> found;
    listFolder(folder, [&](std::string_view name) {
        const auto start = startOfTemporaryName(name);
        if (start && starts.contains(std::string(*start))) found.emplace_back(name);
    });
    std::size_t removed = 0;
    for (const std::string& name : found) {
        if (removeIfAbandoned(joinedPath(folder, name))) ++removed;
    }
    return removed;
}

}  // namespace recolor
