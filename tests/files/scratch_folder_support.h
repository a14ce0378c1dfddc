#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace recolor::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names in the folder, to show that no temporary file was left behind.
    std::set<std::string> names() const;

  private:
    std::filesystem::path path_;
};

// The names of the entries in a folder.
std::set<std::string> namesIn(const std::filesystem::path& folder);

// Runs `check` in a forked child and returns the text it returned. Where this process is root,
// the child first becomes the unprivileged user "nobody", so that permission checks apply as
// they do for a user; a child that cannot drop its privileges returns a text saying so.
std::string asUnprivilegedUser(const std::function<std::string()>& check);
// Hands a folder and everything in it to the user asUnprivilegedUser runs as (nothing when
// this process is not root), so that the child can work there.
void handToUnprivilegedUser(const std::filesystem::path& folder);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace recolor::testing
