/*
 * Gives each test a fresh private folder under the system temp directory, deleted with everything
 * in it when the ScratchFolder ends, plus helpers to list its names and to read or write whole
 * files.
 */
#include "scratch_folder_support.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace recolor::testing {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "recolor-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // Errors are swallowed so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> ScratchFolder::names() const { return namesIn(path_); }

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> result;
    // Lists only direct entries, not the contents of subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        result.insert(entry.path().filename().string());
    }
    return result;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so it catches both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace recolor::testing
