#include "cli/file_list.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "cli/options.h"
#include "files/file_handle.h"
#include "files/paths.h"

namespace recolor::cli {
namespace {

class ListReader {
  public:
    ListReader(const std::string& path, bool nulSeparated, std::vector<std::string>& names)
        : path_(path), separator_(nulSeparated ? '\0' : '\n'), names_(names) {}

    void take(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find(separator_);
            const std::string_view part = bytes.substr(0, end);
            if (separator_ == '\n' && part.find('\0') != std::string_view::npos) {
                fail("holds a NUL byte; a list from find -print0 needs --null");
            }
            if (name_.size() + part.size() > kMaxListedNameBytes) {
                name_ += part.substr(0, kMaxListedNameBytes + 1 - name_.size());
                fail("holds a name longer than " + std::to_string(kMaxListedNameBytes) + " bytes" +
                     linesGivenNullHint("; "));
            }
            name_ += part;
            if (end == std::string_view::npos) return;
            separatorSeen_ = true;
            finishName();
            bytes.remove_prefix(end + 1);
        }
    }

    // A last name without a separator after it counts as well.
    void finishName() {
        if (name_.empty()) return;
        if (names_.size() - namesBefore_ >= kMaxListedNames) {
            fail("holds more than " + std::to_string(kMaxListedNames) + " names");
        }
        names_.push_back(std::move(name_));
        name_.clear();
    }

    // A list of lines read with --null is one long name, which would fail as a file that is
    // not there, or as a name too long, without a word about why.
    void finishList() {
        const std::string hint = linesGivenNullHint("");
        if (!hint.empty()) fail(hint);
        finishName();
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw UsageError("the list " + path_ + " " + why);
    }

  private:
    std::string linesGivenNullHint(const std::string& before) const {
        if (separator_ != '\0' || separatorSeen_ || name_.find('\n') == std::string::npos) {
            return "";
        }
        return before + "holds line breaks and no NUL byte: a list of lines needs no --null";
    }

    const std::string& path_;
    char separator_;
    std::vector<std::string>& names_;
    std::size_t namesBefore_ = names_.size();
    std::string name_;
    bool separatorSeen_ = false;
};

// A list read from a file names its files from the file's folder, wherever the batch runs;
// one read from a stream (standard input, a pipe, a shell's <(...)) has no folder of its own
// and names them from the working folder.
void resolveFromListFolder(const std::string& path, const OpenedFile& list,
                           std::span<std::string> names) {
    OpenFileFacts facts;
    if (path == "-" || factsOf(list.file, facts) != 0 || !facts.length) return;
    const std::string folder = folderOf(path);
    if (folder == ".") return;
    for (std::string& name : names) {
        if (isRelativePath(name)) name = joinedPath(folder, name);
    }
}

}  // namespace

void appendListedNames(const std::string& path, bool nulSeparated,
                       std::vector<std::string>& names) {
    const OpenedFile list = path == "-" ? openStandardInput() : openToRead(path);
    if (list.error != 0) {
        throw UsageError("cannot open the list " + path + ": " + std::strerror(list.error));
    }
    const std::size_t namesBefore = names.size();
    ListReader reader(path, nulSeparated, names);
    std::array<std::uint8_t, 1 << 16> buffer{};
    for (;;) {
        std::size_t got = 0;
        if (const int error = readSome(list.file, buffer, got); error != 0) {
            throw UsageError("cannot read the list " + path + ": " + std::strerror(error));
        }
        if (got == 0) break;
        reader.take(std::string_view(reinterpret_cast<const char*>(buffer.data()), got));
    }
    reader.finishList();
    resolveFromListFolder(path, list, std::span(names).subspan(namesBefore));
}

}  // namespace recolor::cli
