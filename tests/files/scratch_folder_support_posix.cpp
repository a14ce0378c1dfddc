/*
 * Runs a check in a forked child that gives up root first, and hands folders over to the user that
 * child becomes. In asUnprivilegedUser, the child switches to the ids of "nobody" when running as
 * root, runs the check, and writes its text or the exception's text into a pipe before exiting.
 * The parent reads the pipe to its end, then waits for the child and judges its exit status.
 * handToUnprivilegedUser gives a whole folder tree to the same ids, so a folder prepared by the
 * parent can then be used by the child.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/files/scratch_folder_support.h"

namespace recolor::testing {
namespace {

struct UserIds {
    uid_t uid;
    gid_t gid;
};

UserIds unprivilegedUser() {
    if (const passwd* entry = ::getpwnam("nobody")) return {entry->pw_uid, entry->pw_gid};
    // The ids used when the user database has no entry for "nobody".
    return {65534, 65534};
}

std::string dropPrivileges() {
    // A process that is not root has nothing to give up; an empty text means success.
    if (::geteuid() != 0) return {};
    const UserIds user = unprivilegedUser();
    // The order matters: the supplementary groups and the group id must be changed while the
    // process is still root, because after setuid it can no longer change them. setgroups clears
    // the groups root belonged to.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
        return std::string("cannot become an unprivileged user: ") + std::strerror(errno);
    }
    return {};
}

void writeWhole(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        // An error, or a write that makes no progress, gives up without a word, leaving the text
        // only partly written.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means every write end is closed. The parent gets this once the child exits,
        // because it closed its own write end first.
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string asUnprivilegedUser(const std::function<std::string()>& check) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(channel[0]);
        std::string result = dropPrivileges();
        if (result.empty()) {
            try {
                result = check();
            } catch (const std::exception& error) {
                result = std::string("(exception) ") + error.what();
            }
        }
        // The child then leaves through _exit, which skips the atexit handlers and static
        // destructors copied from the parent. Its status is 0 whatever the check returned.
        writeWhole(channel[1], result);
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent's copy of the write end was closed just above; had it stayed open, this read
    // would never see the end.
    std::string result = readToEnd(channel[0]);
    ::close(channel[0]);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The child always exits with 0, so any other status means it was killed or stopped before it
    // could finish.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child did not finish)";
    return result;
}

void handToUnprivilegedUser(const std::filesystem::path& folder) {
    if (::geteuid() != 0) return;
    const UserIds user = unprivilegedUser();
    const auto give = [&](const std::filesystem::path& path) {
        // lchown changes a symbolic link itself rather than the file it points to.
        if (::lchown(path.c_str(), user.uid, user.gid) != 0) {
            throw std::runtime_error("cannot hand " + path.string() + " to an unprivileged user");
        }
    };
    give(folder);
    // The iteration does not include the folder itself, hence the separate call above. By default
    // the iterator does not follow symbolic links to folders.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        give(entry.path());
    }
}

}  // namespace recolor::testing
