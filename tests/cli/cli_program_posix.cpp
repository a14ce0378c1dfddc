/*
 * Starts the built program with posix_spawn, waits for it and collects its status and output.
 * runCli redirects standard output and standard error to the files out and err in the logs folder
 * and reads them back after the child has ended. runCliOnTerminal opens a pseudo-terminal, sets
 * its size, gives the child the terminal side as standard output, and drains the other side once
 * the child has exited. Both share spawnCli for the spawn and wait, and catchStream for the
 * redirection to a file.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli_program.h"
#include "tests/files/scratch_folder_support.h"

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace recolor::testing {
namespace {

std::string textOf(const std::string& path) {
    const auto bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Spawns the program with the file actions given and waits for it.
int spawnCli(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions) {
    // argv[0] is the program's path; the strings in `all` must live until the spawn, since argv
    // points into them.
    std::vector<std::string> all{RECOLOR_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& argument : all) argv.push_back(argument.data());
    // posix_spawn needs the argument list to end in a null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    // Returns -1 when the spawn or the wait fails, and also when the child did not exit normally,
    // such as when a signal ends it.
    if (posix_spawn(&child, RECOLOR_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void catchStream(posix_spawn_file_actions_t& actions, int fd, const std::string& path) {
    // The file is truncated, so nothing from an earlier run into the same logs folder remains.
    posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
}

// Everything the terminal's other side has been sent, once the program has ended.
std::string drain(int master) {
    std::string text;
    char buffer[4096];
    for (;;) {
        // The master is non-blocking, so once everything buffered has been read the call fails
        // instead of waiting.
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return text;  // EIO or EAGAIN: nothing more
        }
    }
}

}  // namespace

ProgramRun runCli(const std::vector<std::string>& arguments, const std::filesystem::path& logs,
                  const std::filesystem::path& input) {
    const std::string outPath = (logs / "out").string();
    const std::string errPath = (logs / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without an input file the child inherits this process's standard input.
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    catchStream(actions, 1, outPath);
    catchStream(actions, 2, errPath);
    ProgramRun result;
    result.status = spawnCli(arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    // Read only after spawnCli has waited, so the files are complete.
    result.out = textOf(outPath);
    result.err = textOf(errPath);
    return result;
}

// The terminal's buffer holds far more than the few lines a small batch shows, so the
// program never waits for the test to read.
std::string whyNoPseudoTerminal() {
    // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return std::string("posix_openpt: ") + std::strerror(errno);
    std::string why;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        why = std::string("grantpt or unlockpt: ") + std::strerror(errno);
    } else if (const char* name = ::ptsname(master);
               name == nullptr || ::access(name, R_OK | W_OK) != 0) {
        why = std::string("no terminal device to open: ") + std::strerror(errno);
    }
    ::close(master);
    return why;
}

ProgramRun runCliOnTerminal(const std::vector<std::string>& arguments,
                            const std::filesystem::path& logs, int columns, bool errorsToo) {
    ProgramRun result;
    // Opened non-blocking so that drain ends instead of waiting for output that never comes.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // On failure the status stays -1 and both texts stay empty.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
    const std::string terminal = ::ptsname(master);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &size);
    const std::string errPath = (logs / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the terminal side by name as its standard output.
    posix_spawn_file_actions_addopen(&actions, 1, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    if (errorsToo) {
        // Standard error then shares the terminal, and `err` is left empty.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        catchStream(actions, 2, errPath);
    }
    result.status = spawnCli(arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    // Read only after the child has ended; everything it wrote is still in the terminal's buffer.
    result.out = drain(master);
    ::close(master);
    if (!errorsToo) result.err = textOf(errPath);
    return result;
}

}  // namespace recolor::testing
