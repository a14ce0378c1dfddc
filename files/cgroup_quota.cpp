#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/processors.h"

namespace recolor {
namespace {

// The kernel writes a few dozen bytes into a quota file and a line for each hierarchy into
// /proc/self/cgroup; a file longer than this is not what it claims to be.
constexpr std::size_t kLongestQuotaFile = 64;
constexpr std::size_t kLongestGroupList = std::size_t{64} << 10;

// The whole file, or nothing when it cannot be read or holds more than `limit` bytes.
std::optional<std::string> smallFile(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes(limit + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got > limit) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

// The text without the one line break the kernel ends it with.
std::string_view oneLine(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.find('\n') != std::string_view::npos) return {};
    return text;
}

template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whole processors for `quota` microseconds of CPU time in every `period`, rounded up.
std::optional<unsigned> processorsFor(std::uint64_t quota, std::uint64_t period) {
    if (quota == 0 || period == 0) return std::nullopt;
    const std::uint64_t whole = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<std::uint64_t>(whole, UINT_MAX));
}

// cgroup v2: "max PERIOD" without a limit, "QUOTA PERIOD" with one.
std::optional<unsigned> quotaV2(const std::filesystem::path& group) {
    const auto text = smallFile(group / "cpu.max", kLongestQuotaFile);
    if (!text) return std::nullopt;
    const std::string_view line = oneLine(*text);
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = wholeNumber<std::uint64_t>(line.substr(0, space));
    const auto period = wholeNumber<std::uint64_t>(line.substr(space + 1));
    if (!quota || !period) return std::nullopt;
    return processorsFor(*quota, *period);
}

// cgroup v1: a quota of -1 is none.
std::optional<unsigned> quotaV1(const std::filesystem::path& group) {
    const auto quotaText = smallFile(group / "cpu.cfs_quota_us", kLongestQuotaFile);
    const auto periodText = smallFile(group / "cpu.cfs_period_us", kLongestQuotaFile);
    if (!quotaText || !periodText) return std::nullopt;
    const auto quota = wholeNumber<std::int64_t>(oneLine(*quotaText));
    const auto period = wholeNumber<std::uint64_t>(oneLine(*periodText));
    if (!quota || *quota <= 0 || !period) return std::nullopt;
    return processorsFor(static_cast<std::uint64_t>(*quota), *period);
}

// The parts of a group's path below the hierarchy's root; nothing for a path that could lead
// out of `root` or is not a path at all.
std::optional<std::vector<std::string_view>> groupParts(std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        path.remove_prefix(1);
        const std::string_view part = path.substr(0, path.find('/'));
        path.remove_prefix(part.size());
        if (part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// The smallest quota of the group and of each group above it. A group above the mounted
// root, where a container sees only its own part of the tree, is simply not found.
template <typename Quota>
std::optional<unsigned> smallestOnTheWayUp(const std::filesystem::path& hierarchy,
                                           const std::vector<std::string_view>& parts,
                                           Quota quotaOf) {
    std::optional<unsigned> smallest;
    for (std::size_t depth = 0; depth <= parts.size(); ++depth) {
        std::filesystem::path group = hierarchy;
        for (std::size_t i = 0; i < depth; ++i) group /= parts[i];
        if (const auto quota = quotaOf(group))
            smallest = std::min(smallest.value_or(UINT_MAX), *quota);
    }
    return smallest;
}

bool namesCpuController(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::string_view name = controllers.substr(0, controllers.find(','));
        if (name == "cpu") return true;
        controllers.remove_prefix(std::min(controllers.size(), name.size() + 1));
    }
    return false;
}

}  // namespace

std::optional<unsigned> cgroupProcessorQuota(const std::filesystem::path& root,
                                             const std::filesystem::path& selfCgroup) {
    const auto groups = smallFile(selfCgroup, kLongestGroupList);
    if (!groups) return std::nullopt;
    std::optional<unsigned> smallest;
    const auto take = [&](std::optional<unsigned> quota) {
        if (quota) smallest = std::min(smallest.value_or(UINT_MAX), *quota);
    };
    std::string_view rest = *groups;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        // "ID:CONTROLLERS:PATH"; the path itself may hold colons.
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const auto parts = groupParts(line.substr(second + 1));
        if (!parts) continue;
        if (id == "0" && controllers.empty()) {
            take(smallestOnTheWayUp(root, *parts, quotaV2));
        } else if (controllers.find_first_of(std::string_view("/\0", 2)) ==
                       std::string_view::npos &&
                   namesCpuController(controllers)) {
            // Mounted under the controllers' names ("cpu,cpuacct"), often with a link "cpu".
            std::filesystem::path hierarchy = root / std::string(controllers);
            std::error_code ignored;
            if (!std::filesystem::is_directory(hierarchy, ignored)) hierarchy = root / "cpu";
            take(smallestOnTheWayUp(hierarchy, *parts, quotaV1));
        }
    }
    return smallest;
}

}  // namespace recolor
