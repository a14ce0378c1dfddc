// A container's CPU limit narrows how many threads the program starts; whatever its control
// group files hold that the kernel would not write there counts as no limit at all.
#include "files/processors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // path below the root, content

struct QuotaCase {
    const char* name;
    std::string selfCgroup;  // what /proc/self/cgroup holds
    Files files;
    std::optional<unsigned> processors;
};

// Builds the cgroup tree and the group list inside a scratch folder and passes both paths in, so
// the real /sys and /proc are never read.
std::optional<unsigned> quotaIn(const QuotaCase& c) {
    testing::ScratchFolder folder;
    const std::filesystem::path root = folder.path() / "sys-fs-cgroup";
    std::filesystem::create_directories(root);
    for (const auto& [path, content] : c.files) {
        // Parent folders are created for every file, which is how "box/cpu.max/x" turns cpu.max
        // into a folder.
        std::filesystem::create_directories((root / path).parent_path());
        // Written in binary, so the content reaches the file byte for byte, with or without its
        // final line break.
        std::ofstream(root / path, std::ios::binary) << content;
    }
    const std::filesystem::path self = folder.path() / "proc-self-cgroup";
    std::ofstream(self, std::ios::binary) << c.selfCgroup;
    return cgroupProcessorQuota(root, self);
}

// The count is the quota divided by the period, rounded up: 5000/100000 gives 1, 150000/100000
// gives 2, and v1's 250000/100000 gives 3. Across the chain of groups and across v1 and v2, the
// smallest count wins.
TEST(CgroupProcessorQuota, CountsWholeProcessorsOfTheTightestQuota) {
    const std::string v2 = "0::/box\n";
    const QuotaCase cases[] = {
        {"no limit", v2, {{"box/cpu.max", "max 100000\n"}}, std::nullopt},
        {"one processor", v2, {{"box/cpu.max", "100000 100000\n"}}, 1},
        {"a part of one rounds up", v2, {{"box/cpu.max", "5000 100000\n"}}, 1},
        {"one and a half round up", v2, {{"box/cpu.max", "150000 100000\n"}}, 2},
        {"no line break", v2, {{"box/cpu.max", "400000 100000"}}, 4},
        {"the container's own root", "0::/\n", {{"cpu.max", "200000 100000\n"}}, 2},
        {"a parent's tighter quota",
         "0::/slice/box\n",
         {{"cpu.max", "max 100000\n"},
          {"slice/cpu.max", "100000 100000\n"},
          {"slice/box/cpu.max", "800000 100000\n"}},
         1},
        {"a group above the mounted root is not found",
         "0::/host/box\n",
         {{"cpu.max", "300000 100000\n"}},
         3},
        {"no file", v2, {}, std::nullopt},
        {"cgroup v1",
         "12:cpu,cpuacct:/box\n",
         {{"cpu,cpuacct/box/cpu.cfs_quota_us", "250000\n"},
          {"cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}},
         3},
        {"cgroup v1 through the link cpu",
         "3:cpuacct,cpu:/\n",
         {{"cpu/cpu.cfs_quota_us", "100000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         1},
        {"cgroup v1 without a limit",
         "1:cpu:/\n",
         {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"the tighter of v1 and v2",
         "1:cpu:/\n0::/\n",
         {{"cpu/cpu.cfs_quota_us", "300000\n"},
          {"cpu/cpu.cfs_period_us", "100000\n"},
          {"cpu.max", "200000 100000\n"}},
         2},
        {"a huge quota grants all there are",
         v2,
         {{"box/cpu.max", "18446744073709551615 1\n"}},
         4294967295u},
    };
    // The "group above the mounted root" case reads the root's own cpu.max, 300000/100000 = 3. The
    // "huge" case is capped at 4294967295 instead of wrapping.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quotaIn(c), c.processors);
    }
}

// A malformed file means no quota instead of an error. This covers wrong field counts, extra
// lines, zero, negative, signed or over-64-bit numbers, a missing period, and group paths or
// controller names that lead out of the root.
TEST(CgroupProcessorQuota, AnythingTheKernelWouldNotWriteIsNoQuota) {
    const std::string v2 = "0::/box\n";
    const std::string v1 = "4:cpu:/box\n";
    // Builds the v1 quota and period files for the group "box" under the cpu controller.
    const auto v1Files = [](const std::string& quota, const std::string& period) {
        return Files{{"cpu/box/cpu.cfs_quota_us", quota}, {"cpu/box/cpu.cfs_period_us", period}};
    };
    const QuotaCase cases[] = {
        {"garbage", v2, {{"box/cpu.max", "lots\n"}}, std::nullopt},
        {"one number", v2, {{"box/cpu.max", "100000\n"}}, std::nullopt},
        {"three numbers", v2, {{"box/cpu.max", "100000 100000 1\n"}}, std::nullopt},
        {"two lines", v2, {{"box/cpu.max", "100000 100000\n5 5\n"}}, std::nullopt},
        {"a zero quota", v2, {{"box/cpu.max", "0 100000\n"}}, std::nullopt},
        {"a zero period", v2, {{"box/cpu.max", "100000 0\n"}}, std::nullopt},
        {"a negative quota", v2, {{"box/cpu.max", "-100000 100000\n"}}, std::nullopt},
        {"a sign", v2, {{"box/cpu.max", "+100000 100000\n"}}, std::nullopt},
        {"a quota beyond 64 bits",
         v2,
         {{"box/cpu.max", "99999999999999999999999 100000\n"}},
         std::nullopt},
        {"a file too long to be a quota",
         v2,
         {{"box/cpu.max", "100000 100000" + std::string(100, ' ')}},
         std::nullopt},
        {"an empty file", v2, {{"box/cpu.max", ""}}, std::nullopt},
        {"a folder named cpu.max", v2, {{"box/cpu.max/x", ""}}, std::nullopt},
        {"v1 without a period", v1, {{"cpu/box/cpu.cfs_quota_us", "100000\n"}}, std::nullopt},
        {"v1 zero", v1, v1Files("0\n", "100000\n"), std::nullopt},
        {"v1 negative", v1, v1Files("-5\n", "100000\n"), std::nullopt},
        {"v1 garbage period", v1, v1Files("100000\n", "x\n"), std::nullopt},
        {"v1 negative period", v1, v1Files("100000\n", "-100000\n"), std::nullopt},
        {"a path out of the root", "0::/../..\n", {{"cpu.max", "100000 100000\n"}}, std::nullopt},
        {"controllers out of the root",
         "4:../x,cpu:/\n",
         {{"cpu/cpu.cfs_quota_us", "100000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"a relative path", "0::box\n", {{"box/cpu.max", "100000 100000\n"}}, std::nullopt},
        {"a line without colons", "garbage\n", {{"cpu.max", "100000 100000\n"}}, std::nullopt},
        {"no cpu controller",
         "4:memory:/\n",
         {{"memory/cpu.cfs_quota_us", "100000\n"}, {"memory/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"an empty group list", "", {{"cpu.max", "100000 100000\n"}}, std::nullopt},
    };
    // Each case expects nullopt even though a well-formed cpu.max or v1 pair may sit elsewhere in
    // the tree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quotaIn(c), c.processors);
    }
}

// Only the size of the group list changes: missing, 100000 line breaks before the line, or 1000 of
// them.
TEST(CgroupProcessorQuota, AMissingOrOversizedGroupListIsNoQuota) {
    testing::ScratchFolder folder;
    std::ofstream(folder.path() / "cpu.max", std::ios::binary) << "100000 100000\n";
    // A group list that does not exist gives no quota.
    EXPECT_EQ(cgroupProcessorQuota(folder.path(), folder.path() / "none"), std::nullopt);
    std::ofstream(folder.path() / "groups", std::ios::binary)
        << std::string(100'000, '\n') << "0::/\n";
    // The same "0::/" line is ignored when it sits behind 100000 empty lines, so the list is not
    // read without bound.
    EXPECT_EQ(cgroupProcessorQuota(folder.path(), folder.path() / "groups"), std::nullopt);
    std::ofstream(folder.path() / "fine", std::ios::binary) << std::string(1000, '\n') << "0::/\n";
    // Behind 1000 empty lines it is still found, and the root's 100000/100000 gives 1.
    EXPECT_EQ(cgroupProcessorQuota(folder.path(), folder.path() / "fine"), 1u);
}

// Whatever the machine or its limits, at least one processor is reported.
TEST(AvailableProcessors, IsAtLeastOne) { EXPECT_GE(availableProcessors(), 1u); }

}  // namespace
}  // namespace recolor
