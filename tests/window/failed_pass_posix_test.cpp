// A conversion pass that cannot have the memory for its result, as on a machine that has run
// out: the window must show the error and keep the picture it had.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "fake_port.h"
#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor::testing {
namespace {

// The sanitizers reserve terabytes of address space and fail hard when theirs runs short.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

std::uint64_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Runs `check` in a child process, whose memory limits cannot harm this one, and returns the
// text it returned.
std::string inChildProcess(const std::function<std::string()>& check) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const std::string result = check();
        const ssize_t written = write(pipeEnds[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the child failed)";
    return result;
}

TEST(FailedPass, ShowsTheErrorAndLeavesTheWorkingPictureAndTheDisplayAsTheyWere) {
    if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "the sanitizers need their address space";
    const std::string outcome = inChildProcess([] {
        // 48 MiB of pixels, far beyond what the freed mappings that the stores keep may hold,
        // so that the result needs a mapping of its own.
        constexpr std::int32_t kSide = 4096;
        std::vector<std::uint8_t> file;
        {
            BmpFixture bmp;
            bmp.width = kSide;
            bmp.height = kSide;
            bmp.pixels = patternBytes(std::size_t{kSide} * kSide * 3);
            file = bmp.bytes();
        }
        FakePort port;
        WindowModel model(port, "/usr/bin/recolor", file);
        model.start();
        std::vector<std::uint8_t>().swap(file);
        const Picture before = model.working().picture;
        port.steps.clear();

        const std::uint64_t limit = addressSpaceBytes() + (std::uint64_t{16} << 20);
        const rlimit addressSpace{limit, limit};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0) return std::string("no limit");
        model.multiply();

        std::ostringstream said;
        for (const std::string& step : port.steps) said << step << ";";
        for (const ShownError& error : port.errors) said << error.caption << ":" << error.text;
        said << ";working kept " << model.working().picture.sharesPixelsWith(before);
        said << ";shown " << (port.shown && port.shown->picture.sharesPixelsWith(before));
        return said.str();
    });
    EXPECT_EQ(outcome, "colour 255;colour 16776960;no picture;picture;error;recolor:" +
                           std::string(kOutOfMemoryMessage) + ".;working kept 1;shown 1");
}

}  // namespace
}  // namespace recolor::testing
