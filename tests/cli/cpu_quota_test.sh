#!/usr/bin/env bash
# Default --jobs inside a container limited to one CPU: recolor-cli runs in a control group of
# its own whose quota grants one processor (cgroup v2 cpu.max "100000 100000", or v1's
# cpu.cfs_quota_us over cpu.cfs_period_us) and must start one worker, where outside it starts
# one for each processor. The inputs are named pipes that nobody writes to, so each worker
# waits on one for good: the workers are the threads waiting there. Skipped (77) where no such
# group can be made: not root, one processor, no cpu controller that this user may divide.
#   cpu_quota_test.sh RECOLOR-CLI
set -euo pipefail

cli=$1
skip() { echo "skipped: $*"; exit 77; }
((EUID == 0)) || skip "only root makes control groups"
(($(nproc) >= 2)) || skip "one processor, with or without a quota"

# Where recolor-cli looks (/sys/fs/cgroup), the group this shell is in, and the quota's files.
group=
if [[ $(stat -f -c %T /sys/fs/cgroup) == cgroup2fs ]]; then
    parent=/sys/fs/cgroup$(sed -n 's/^0:://p' /proc/self/cgroup)
    grep -qw cpu "$parent/cgroup.controllers" 2>/dev/null || skip "no cpu controller in $parent"
    grep -qw cpu "$parent/cgroup.subtree_control" ||
        echo +cpu >"$parent/cgroup.subtree_control" 2>/dev/null ||
        skip "the cpu controller cannot be given to groups below $parent"
    group=$parent/recolor-quota-$$
    set_quota() { echo "100000 100000" >"$group/cpu.max"; }
else
    line=$(grep -E '^[0-9]+:([a-z_,]*,)?cpu(,[a-z_,]*)?:' /proc/self/cgroup) ||
        skip "no cpu controller"
    controllers=$(cut -d: -f2 <<<"$line")
    hierarchy=/sys/fs/cgroup/$controllers
    [[ -d $hierarchy ]] || hierarchy=/sys/fs/cgroup/cpu
    [[ -f $hierarchy/cpu.cfs_quota_us ]] || skip "no cgroup v1 cpu hierarchy at $hierarchy"
    group=$hierarchy$(cut -d: -f3- <<<"$line")/recolor-quota-$$
    set_quota() {
        echo 100000 >"$group/cpu.cfs_period_us"
        echo 100000 >"$group/cpu.cfs_quota_us"
    }
fi
work=$(mktemp -d)
pid=
cleanup() {
    [[ -z $pid ]] || { kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    [[ ! -d $group ]] || rmdir "$group" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$group" 2>/dev/null || skip "cannot make $group"
set_quota 2>/dev/null || skip "cannot set a quota in $group"

for i in $(seq 20); do mkfifo "$work/$i.bmp"; done

# The workers of a batch started in `into` (a group's cgroup.procs, or nothing), once every
# worker is waiting on its pipe.
workers() {
    local into=$1
    bash -c '[[ -z $1 ]] || echo $$ >"$1"; shift; exec "$@"' - "$into" \
        "$cli" --steps 2 --quiet --output-dir "$work/out" "$work"/*.bmp &
    pid=$!
    local waiting=0 before=-1
    for _ in $(seq 100); do
        sleep 0.1
        waiting=$(for task in /proc/"$pid"/task/*; do cat "$task/wchan" 2>/dev/null; echo; done |
            grep -c '^wait_for_partner$' || true)
        ((waiting == 0 || waiting != before)) || break
        before=$waiting
    done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    echo "$waiting"
}

outside=$(workers "")
inside=$(workers "$group/cgroup.procs")
echo "workers: $outside without a quota, $inside with one processor's"
# A quota or affinity of one processor around this test already leaves nothing to show.
((outside >= 2)) || skip "the batch without a quota of its own started $outside workers"
((inside == 1)) || { echo "the batch with one processor's quota started $inside workers"; exit 1; }
