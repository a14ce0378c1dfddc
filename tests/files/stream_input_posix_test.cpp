// Pipes and devices give no length before their end: they are read as far as the picture
// goes, as a file is, and never without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "formats/any_picture.h"
#include "formats/format_errors.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

// The written bytes of what was read, or the message of the failure.
std::string outcomeOf(const std::function<PictureFile()>& read) {
    try {
        const PictureFile file = read();
        return std::to_string(file.picture.width()) + "x" + std::to_string(file.picture.height()) +
               " " + std::to_string(testing::fnv1a64(testing::writeBytes(file)));
    } catch (const PictureFileError& error) {
        return error.what();
    }
}

// Loads `bytes` through a named pipe, fed by a writer that stops when the reader has had enough.
std::string outcomeThroughPipe(const std::vector<std::uint8_t>& bytes) {
    testing::ScratchFolder folder;
    const std::string pipe = folder.file("pipe");
    if (::mkfifo(pipe.c_str(), 0600) != 0) return "no pipe";
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        std::size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        if (fd >= 0) ::close(fd);
    });
    std::string outcome = outcomeOf([&] { return testing::loadBmpFile(pipe); });
    writer.join();
    return outcome;
}

long peakResidentKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class StreamInput : public ::testing::Test {
  protected:
    // The reader may stop before the writer is done.
    void SetUp() override { previous = ::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { ::signal(SIGPIPE, previous); }
    sighandler_t previous = SIG_DFL;
};

TEST_F(StreamInput, EveryKindOfBitmapReadsFromAPipeAsFromAFile) {
    for (const auto& fixture : testing::variantFixtures()) {
        SCOPED_TRACE(fixture.name);
        std::vector<std::uint8_t> withTrailer = fixture.bytes;
        withTrailer.insert(withTrailer.end(), 100'000, 0x5A);  // more than a pipe holds
        for (const auto& bytes : {fixture.bytes, withTrailer}) {
            EXPECT_EQ(outcomeThroughPipe(bytes),
                      outcomeOf([&] { return testing::readBytes(bytes); }));
        }
    }
}

TEST_F(StreamInput, ShortAndHostileStreamsEndWithTheUsersMessages) {
    // The file header, then a header size of almost 2 GiB and a few bytes of it.
    std::vector<std::uint8_t> hugeHeaderStart = {'B', 'M', 0, 0, 0, 0,    0,    0,    0,
                                                 0,   0,   0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
    hugeHeaderStart.resize(100, 1);
    const long peakBefore = peakResidentKiB();
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string outcome;
    } cases[] = {
        {"empty", {}, outcomeOf([] { return PictureFile(); })},
        {"5 bytes", {'B', 'M', 0, 0, 0}, kReadErrorMessage},
        {"not a bitmap", std::vector<std::uint8_t>(1000, 0), kInvalidBitmapMessage},
        {"a 2 GiB header, cut short", hugeHeaderStart, kInvalidBitmapMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeThroughPipe(c.bytes), c.outcome);
    }
    // A claimed length costs no memory until its bytes arrive.
    EXPECT_LT(peakResidentKiB() - peakBefore, 64 * 1024);
}

TEST_F(StreamInput, AnEndlessDeviceIsRefusedAtItsFirstBytes) {
    EXPECT_EQ(outcomeOf([] { return testing::loadBmpFile("/dev/zero"); }), kInvalidBitmapMessage);
}

}  // namespace
}  // namespace recolor
