#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace recolor::cli {

// Which part of a batch's inputs one of several runs converts: those whose position in the
// whole list, from 0, leaves `index` when divided by `count`.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t count = 1;
};

// The value of an environment variable, or none when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The variables this process was started with.
std::optional<std::string> processEnvironment(const std::string& name);

// --shard's value: "K/N"; "slurm", this task's place in a Slurm job array, whatever number
// the array starts at and in whatever steps it counts; "k8s", a Kubernetes Indexed Job's
// JOB_COMPLETION_INDEX of JOB_COMPLETIONS; "env:INDEX/COUNT", the numbers from 0 in the two
// variables named. Throws UsageError for anything else, and for variables that are missing,
// are not plain decimal numbers, or do not describe one task of the array.
Shard checkedShard(const std::string& text, const Environment& environment);

// `path` with every "{shard}" replaced by the shard's index, so that the runs of one command
// line each write their own file. Throws UsageError for "{shard}" without a shard.
std::string withShardIndex(const std::string& option, const std::string& path,
                           const std::optional<Shard>& shard);

}  // namespace recolor::cli
