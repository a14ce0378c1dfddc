#include "cli/shard.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "cli/options.h"
#include "cli/shell_quote.h"

namespace recolor::cli {
namespace {

constexpr const char* kShardForms =
    "--shard takes K/N with 0 <= K < N (such as 0/4), slurm, k8s or env:INDEX/COUNT: ";

// Nine digits keep every sum and product below far from overflow, and allow more tasks than
// any scheduler runs.
std::optional<std::uint64_t> decimal(std::string_view digits) { return decimalNumber(digits, 9); }

// A variable's name as a shell's export takes it; nothing else is looked up.
bool isVariableName(std::string_view name) {
    if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9')) return false;
    return name.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
               "0123456789_") == std::string_view::npos;
}

// A value as a message shows it: whatever the environment holds, one short line.
std::string shown(const std::string& value) {
    constexpr std::size_t kShownBytes = 24;
    std::string out(1, '"');
    out += controlsEscaped(std::string_view(value).substr(0, kShownBytes));
    out += value.size() > kShownBytes ? "...\"" : "\"";
    return out;
}

// The numbers of one --shard form, each refused with a message that names the form.
class ShardVariables {
  public:
    ShardVariables(std::string form, const Environment& environment)
        : form_(std::move(form)), environment_(environment) {}

    std::optional<std::uint64_t> optional(const std::string& name) const {
        const std::optional<std::string> value = environment_(name);
        if (!value) return std::nullopt;
        const std::optional<std::uint64_t> number = decimal(*value);
        if (!number) fail(name + " holds " + shown(*value) + ", not a number of up to 9 digits");
        return number;
    }

    std::uint64_t required(const std::string& name, const std::string& whenUnset) const {
        const std::optional<std::uint64_t> number = optional(name);
        if (!number) fail(name + " is not set; " + whenUnset);
        return *number;
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw UsageError("--shard " + form_ + ": " + why);
    }

  private:
    std::string form_;
    const Environment& environment_;
};

std::string number(std::uint64_t value) { return std::to_string(value); }

// An array's task ids run from SLURM_ARRAY_TASK_MIN in steps of SLURM_ARRAY_TASK_STEP (1 for
// --array=1-8, 2 for --array=0-14:2); the task's place among them is its shard. Ids listed
// one by one and not evenly spaced (--array=1,2,7) have a count that does not match the
// first, the last and the step, and are refused, as no step would number every task.
Shard slurmShard(const Environment& environment) {
    const ShardVariables variables("slurm", environment);
    const std::string inAnArray = "--shard slurm numbers the tasks of a job array (sbatch --array)";
    const std::uint64_t id = variables.required("SLURM_ARRAY_TASK_ID", inAnArray);
    const std::uint64_t first = variables.required("SLURM_ARRAY_TASK_MIN", inAnArray);
    const std::uint64_t count = variables.required("SLURM_ARRAY_TASK_COUNT", inAnArray);
    const std::uint64_t step = variables.optional("SLURM_ARRAY_TASK_STEP").value_or(1);
    const std::optional<std::uint64_t> last = variables.optional("SLURM_ARRAY_TASK_MAX");
    if (count == 0) variables.fail("SLURM_ARRAY_TASK_COUNT is 0");
    if (step == 0) variables.fail("SLURM_ARRAY_TASK_STEP is 0");
    if (last &&
        (*last < first || (*last - first) % step != 0 || (*last - first) / step + 1 != count)) {
        variables.fail("SLURM_ARRAY_TASK_COUNT " + number(count) +
                       " does not match an array from " + number(first) + " to " + number(*last) +
                       " in steps of " + number(step) +
                       "; only an evenly spaced array (--array=1-8, --array=0-14:2) can share "
                       "a batch");
    }
    if (id < first || (id - first) % step != 0 || (id - first) / step >= count) {
        variables.fail("SLURM_ARRAY_TASK_ID " + number(id) + " is not one of the " + number(count) +
                       " tasks from " + number(first) + " in steps of " + number(step));
    }
    return {(id - first) / step, count};
}

// Numbers from 0, as Kubernetes gives an Indexed Job's pods theirs.
Shard indexedShard(const std::string& form, const Environment& environment,
                   const std::string& indexName, const std::string& countName,
                   const std::string& whenUnset) {
    const ShardVariables variables(form, environment);
    const std::uint64_t index = variables.required(indexName, whenUnset);
    const std::uint64_t count = variables.required(countName, whenUnset);
    if (index >= count) {
        variables.fail(indexName + " " + number(index) + " is not below " + countName + " " +
                       number(count));
    }
    return {index, count};
}

}  // namespace

std::optional<std::string> processEnvironment(const std::string& name) {
    // Read once, on the main thread, before any worker starts.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Shard checkedShard(const std::string& text, const Environment& environment) {
    if (text == "slurm") return slurmShard(environment);
    if (text == "k8s") {
        // Kubernetes gives each pod its index, but not the Job's completions: the manifest
        // hands that on.
        return indexedShard(text, environment, "JOB_COMPLETION_INDEX", "JOB_COMPLETIONS",
                            "--shard k8s reads both in a pod of an Indexed Job (completionMode: "
                            "Indexed), whose env sets JOB_COMPLETIONS to its completions");
    }
    const auto slash = text.find('/');
    if (slash == std::string::npos) throw UsageError(kShardForms + text);
    const std::string before = text.substr(0, slash);
    const std::string after = text.substr(slash + 1);
    if (before.starts_with("env:")) {
        const std::string indexName = before.substr(4);
        if (!isVariableName(indexName) || !isVariableName(after)) {
            throw UsageError(kShardForms + text);
        }
        return indexedShard(text, environment, indexName, after,
                            "--shard " + text + " reads both, numbered from 0");
    }
    const auto index = decimal(before);
    const auto count = decimal(after);
    if (!index || !count || *index >= *count) throw UsageError(kShardForms + text);
    return {*index, *count};
}

std::string withShardIndex(const std::string& option, const std::string& path,
                           const std::optional<Shard>& shard) {
    static constexpr std::string_view kPlaceholder = "{shard}";
    std::string out;
    std::size_t at = 0;
    for (auto found = path.find(kPlaceholder); found != std::string::npos;
         found = path.find(kPlaceholder, at)) {
        if (!shard) throw UsageError(option + " " + path + " names {shard}, which needs --shard");
        out += path.substr(at, found - at);
        out += std::to_string(shard->index);
        at = found + kPlaceholder.size();
    }
    return out + path.substr(at);
}

}  // namespace recolor::cli
