/*
 * Makes and removes the scratch folders the tests work in, and provides the small file helpers
 * they share. A ScratchFolder creates a randomly named folder under the system's temporary folder
 * in its constructor and deletes it, with all its contents, in its destructor. names() and namesIn
 * give the entries by file name only, so a test can compare the set with the one it expects.
 * readBytes and writeBytes throw std::runtime_error when a file cannot be read or written.
 */
#include "tests/files/scratch_folder_support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace recolor::testing {

// A name no other test has taken, made only by this process and readable only by its user, as
// mkdtemp() makes it; the standard library has the same on every system.
ScratchFolder::ScratchFolder() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 names(seed());
    constexpr int kTries = 100;
    // create_directory returns false with no error when the name is already taken, so a taken name
    // leads to another draw. Any other failure throws at once, and 100 taken names in a row end in
    // runtime_error.
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::filesystem::path candidate = temporary / ("recolor-test-" + std::to_string(names()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            // perm_options::replace sets the permission bits to exactly read, write and execute
            // for the owner.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            path_ = std::move(candidate);
            return;
        }
        if (error) throw std::system_error(error, "cannot make a scratch folder");
    }
    throw std::runtime_error("cannot find a free name for a scratch folder");
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> ScratchFolder::names() const { return namesIn(path_); }

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> result;
    // directory_iterator throws if the folder cannot be opened; only the last part of each path is
    // kept.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        result.insert(entry.path().filename().string());
    }
    return result;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads every byte up to the end; binary mode keeps the bytes exactly as stored.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check catches both a file
    // that could not be opened and a write that did not complete.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace recolor::testing
