#!/usr/bin/env bash
# The README's Slurm array recipe, read out of the README, on a real one-node Slurm cluster on
# 127.0.0.1: a few hundred pictures, one task cancelled half-way (Slurm's SIGTERM, then SIGKILL
# when the grace period ends) and the whole array submitted again, as the recipe is, with
# --skip-existing. Checks that every output is byte for byte what one recolor-cli writes for
# the same list, that every input is in exactly one report of the second run, that nothing
# else is left in the output folder and that no cancelled recolor-cli lives on. munged,
# slurmctld and slurmd run from a temporary folder that holds all their state, and are stopped
# by their PIDs whatever happens.
#   scripts/ci_slurm.sh [RECOLOR-CLI]   (default build/cli/recolor-cli; as root, on Debian 12)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=$(realpath "${1:-$root/build/cli/recolor-cli}")
[[ -x $cli ]] || { echo "ci_slurm.sh: no $cli; build first (scripts/setup.sh test)" >&2; exit 1; }
((EUID == 0)) || { echo "ci_slurm.sh: slurmd and munged are started as root" >&2; exit 1; }

bash "$root/scripts/setup.sh" slurm

# munged runs as its own user, which must reach its files through every folder on the way.
state=$(mktemp -d /tmp/recolor-slurm.XXXXXX)
chmod 0755 "$state"
pids=()
jobs_submitted=()
stop_cluster() {
    local status=$?
    # Whoever reads the output may be gone; the cleaning goes on whatever fails.
    set +e
    trap '' PIPE
    # A job still running would outlive its slurmd in its slurmstepd.
    for job in "${jobs_submitted[@]}"; do scancel "$job" 2>/dev/null || true; done
    for _ in $(seq 50); do
        ((${#jobs_submitted[@]} == 0)) || [[ -z $(squeue -h 2>/dev/null) ]] && break
        sleep 0.1
    done
    # So would a recolor-cli that escaped its job; only these name the folder.
    for pid in $(pgrep -f -- "$state/task" || true); do kill -9 "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    if ((status != 0)); then
        for log in "$state"/*.log "$state"/munge/*.log "$state"/task/logs/*; do
            [[ ! -f $log ]] || { echo "== $log"; tail -n 20 "$log"; } >&2
        done
    fi
    rm -rf "$state"
    exit "$status"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP

# The PID a daemon wrote into `file`, once it is there.
pid_from() {
    local file=$1
    for _ in $(seq 100); do
        if [[ -s $file ]]; then cat "$file"; return; fi
        sleep 0.1
    done
    echo "ci_slurm.sh: no $file" >&2
    return 1
}

mkdir -m 0755 "$state/munge"
dd if=/dev/urandom of="$state/munge/munge.key" bs=1024 count=1 status=none
chmod 0600 "$state/munge/munge.key"
chown -R munge:munge "$state/munge"
runuser -u munge -- munged --socket="$state/munge/socket" --key-file="$state/munge/munge.key" \
    --pid-file="$state/munge/munged.pid" --log-file="$state/munge/munged.log" \
    --seed-file="$state/munge/seed"
pids+=("$(pid_from "$state/munge/munged.pid")")

ctld_port=${RECOLOR_SLURMCTLD_PORT:-16817}
slurmd_port=${RECOLOR_SLURMD_PORT:-16818}
export SLURM_CONF=$state/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=recolor
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/munge/socket
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/slurmd
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
KillWait=2
MinJobAge=600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=batch Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
mkdir -p "$state/ctld" "$state/slurmd"
slurmctld -i -f "$SLURM_CONF"
pids+=("$(pid_from "$state/slurmctld.pid")")
slurmd -N localhost -f "$SLURM_CONF"
pids+=("$(pid_from "$state/slurmd.pid")")
for _ in $(seq 100); do
    sinfo -h -N -o %t 2>/dev/null | grep -Eq '^(idle|mix|alloc)' && break
    sleep 0.2
done
sinfo -h -N -o %t | grep -Eq '^(idle|mix|alloc)' ||
    { echo "ci_slurm.sh: the node is not up" >&2; exit 1; }

# The README's recipe, its /data the task folder, as the batch script of an array of the size
# it gives, each task on one processor, so that a task stopped half-way leaves the rest of its
# shard undone. The script execs recolor-cli: proctrack/linuxproc finds a job's processes by
# their parents, and loses one whose shell a cancel ended first.
readme=$root/README.md
array=$(sed -n 's/^ *# a Slurm job array (#SBATCH --array=\([0-9]*-[0-9]*\).*/\1/p' "$readme")
recipe=$(sed -n '/^ *# a Slurm job array/{n;p;q}' "$readme" | sed 's/^ *//')
[[ -n $array && $recipe == "recolor-cli "* && $recipe == *"/data/out"* ]] ||
    { echo "ci_slurm.sh: no Slurm array recipe in $readme" >&2; exit 1; }
first_task=${array%-*}
tasks=$((${array#*-} - first_task + 1))
task=$state/task
mkdir -p "$task/in" "$task/logs"
cat >"$task/recipe.sh" <<EOF
#!/bin/bash
#SBATCH --array=$array
#SBATCH --output=$task/logs/%A_%a.out
#SBATCH --cpus-per-task=1
PATH=$(dirname "$cli"):\$PATH
exec ${recipe//\/data\//$task/}
EOF
echo "The README's recipe in each of $tasks tasks ($array): $recipe"

# 11 colourings of each good BMP Suite picture: 297 files, each different.
for k in $(seq 0 10); do
    "$cli" --quiet --multiply "$((k * 23)),$((255 - k * 20)),200" --steps 1 \
        --output-dir "$task/gen" "$root"/tests/data/bmpsuite/g/*.bmp
    for picture in "$task"/gen/*.bmp; do mv "$picture" "$task/in/$k-$(basename "$picture")"; done
done
rmdir "$task/gen"
find "$task/in" -type f -print0 | sort -z >"$task/list"
total=$(find "$task/in" -type f | wc -l)

# The cancelled task meets a named pipe that nobody writes to, so that it is certainly
# half-way when it is cancelled: every input before the pipe in its shard is reported.
cancelled_shard=1
cancelled=$((first_task + cancelled_shard))
mapfile -d '' -t inputs <"$task/list"
mine=()
for i in "${!inputs[@]}"; do ((i % tasks == cancelled_shard)) && mine+=("$i"); done
pipe_index=${mine[$((${#mine[@]} / 2))]}
pipe=${inputs[$pipe_index]}
mv "$pipe" "$task/held.bmp"
mkfifo "$pipe"
reported_before=$((${#mine[@]} / 2))

job=$(sbatch --parsable "$task/recipe.sh")
jobs_submitted+=("$job")
first_report=$task/out/report-$cancelled_shard.jsonl
for _ in $(seq 300); do
    [[ -f $first_report ]] && (($(wc -l <"$first_report") >= reported_before)) && break
    sleep 0.1
done
if [[ ! -f $first_report ]] || (($(wc -l <"$first_report") != reported_before)); then
    echo "ci_slurm.sh: task $cancelled did not reach the pipe" >&2
    exit 1
fi
scancel "${job}_$cancelled"
for _ in $(seq 300); do
    [[ -z $(squeue -h -j "$job" 2>/dev/null) ]] && break
    sleep 0.2
done
[[ -z $(squeue -h -j "$job") ]] || { echo "ci_slurm.sh: the first array did not end" >&2; exit 1; }
for t in $(seq "$first_task" $((first_task + tasks - 1))); do
    state_of=$(scontrol show job "${job}_$t" | grep -o 'JobState=[A-Z]*')
    if ((t == cancelled)); then want=JobState=CANCELLED; else want=JobState=COMPLETED; fi
    [[ $state_of == "$want" ]] || { echo "ci_slurm.sh: task $t: $state_of, not $want" >&2; exit 1; }
done
# A cancelled task that lived on would hold its report and write its outputs still.
if pgrep -f -- "$task/list" >/dev/null; then
    echo "ci_slurm.sh: a recolor-cli outlived its cancelled task" >&2
    exit 1
fi
first_done=$(find "$task/out" -type f -name '*.bmp' | wc -l)
echo "First run: task $cancelled cancelled, $first_done of $total files written"

# The picture comes back, and the whole array is submitted again.
rm "$pipe"
mv "$task/held.bmp" "$pipe"
sbatch --parsable --wait "$task/recipe.sh" >/dev/null ||
    { echo "ci_slurm.sh: the second array failed" >&2; cat "$task"/logs/*.out >&2; exit 1; }

# One process over the same list.
"$cli" --steps 2 --quiet -0 --files-from "$task/list" --output-dir "$task/expected"

failed=0
check() { echo "ci_slurm.sh: $*" >&2; failed=1; }
reports=()
for shard in $(seq 0 $((tasks - 1))); do reports+=("$task/out/report-$shard.jsonl"); done
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n'; }
diff <({ names_in "$task/expected"; printf '%s\n' "${reports[@]##*/}"; } | sort) \
    <(names_in "$task/out" | sort) >/dev/null ||
    check "the output folder does not hold exactly the outputs and one report a task"
for expected in "$task"/expected/*; do
    name=$(basename "$expected")
    cmp -s "$expected" "$task/out/$name" || check "$name differs"
done
leftovers=$(find "$task" -name '*.recolor-tmp' | wc -l)
((leftovers == 0)) || check "$leftovers temporaries left"
reported=$(cat "${reports[@]}" | sed -n 's/^{"input":"\([^"]*\)".*/\1/p' | sort)
[[ $reported == "$(printf '%s\n' "${inputs[@]}" | sort)" ]] ||
    check "the second run's reports do not name every input exactly once"
statuses=$(cat "${reports[@]}" | grep -o '"status":"[a-z]*"' | sort | uniq -c)
if grep -q failed <<<"$statuses"; then check "a file failed: $statuses"; fi
converted=$(cat "${reports[@]}" | grep -c '"status":"converted"' || true)
((failed == 0)) || exit 1
echo "Second run: $converted converted, the rest skipped; $total outputs as one process writes them"
