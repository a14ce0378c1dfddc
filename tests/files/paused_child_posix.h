#pragma once

// A child process stopped for good in the middle of a save, for the tests of what a process
// killed or interrupted there leaves behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "files/file_calls.h"

namespace recolor::testing {

struct PausedChild {
    pid_t pid = -1;
    bool paused = false;  // false when the work ended without reaching the call
};

namespace paused_child_detail {

inline file_calls::Call pauseAt = file_calls::Call::Write;
inline bool refuseUnnamed = false;
inline int toParent = -1;

inline file_calls::Fault pauseWhenPlanned(file_calls::Call call) {
    if (call == file_calls::Call::OpenUnnamed && refuseUnnamed) return {EOPNOTSUPP};
    if (call == pauseAt) {
        const char ready = 'r';
        [[maybe_unused]] const ssize_t told = ::write(toParent, &ready, 1);
        for (;;) ::pause();
    }
    return {};
}

}  // namespace paused_child_detail

// Forks a child that runs `work` and stops at its first `pauseAt` file call, refusing unnamed
// files first when `refuseUnnamed`, as NFS and FUSE do; returns once the child is there.
inline PausedChild startPausedChild(file_calls::Call pauseAt, bool refuseUnnamed,
                                    const std::function<void()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        paused_child_detail::pauseAt = pauseAt;
        paused_child_detail::refuseUnnamed = refuseUnnamed;
        paused_child_detail::toParent = channel[1];
        file_calls::setFaultHook(paused_child_detail::pauseWhenPlanned);
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    char ready = 0;
    const bool paused = child > 0 && ::read(channel[0], &ready, 1) == 1;
    ::close(channel[0]);
    return {child, paused};
}

// Kills the child outright; its status.
inline int killedOutright(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

}  // namespace recolor::testing
