#include "cli/file_list.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "cli/options.h"
#include "files/file_handle.h"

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
                fail("holds a name longer than " + std::to_string(kMaxListedNameBytes) + " bytes");
            }
            name_ += part;
            if (end == std::string_view::npos) return;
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

    [[noreturn]] void fail(const std::string& why) const {
        throw UsageError("the list " + path_ + " " + why);
    }

  private:
    const std::string& path_;
    char separator_;
    std::vector<std::string>& names_;
    std::size_t namesBefore_ = names_.size();
    std::string name_;
};

}  // namespace

void appendListedNames(const std::string& path, bool nulSeparated,
                       std::vector<std::string>& names) {
    const OpenedFile list = path == "-" ? openStandardInput() : openToRead(path);
    if (list.error != 0) {
        throw UsageError("cannot open the list " + path + ": " + std::strerror(list.error));
    }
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
    reader.finishName();
}

}  // namespace recolor::cli
