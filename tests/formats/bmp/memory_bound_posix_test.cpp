// A file of a few dozen bytes may claim a picture of gigabytes. Reading it must cost memory
// in proportion to what the file holds, not to what it claims: each case is read in a child
// process that measures its own peak resident size around the read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/memory_stream.h"
#include "formats/bmp/bmp_format.h"
#include "formats/bmp/bmp_reader.h"
#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::BmpFixture;

constexpr long kAllowedGrowthKiB = 64 * 1024;

// What the child reports through its pipe.
struct ReadReport {
    bool refused = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    long peakGrowthKiB = 0;
    char message[256] = {};
};

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

[[noreturn]] void reportAndExit(int pipe, const ReadReport& report) {
    const bool sent = ::write(pipe, &report, sizeof report) == sizeof report;
    ::_exit(sent ? 0 : 3);
}

// Reads the bytes in a forked child. The child's peak starts as the parent's current size;
// resetting it first keeps anything the child inherited out of the figure.
ReadReport readInChild(const std::vector<std::uint8_t>& bytes) {
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        ReadReport report;
        const long before = peakResidentKiB();
        try {
            MemoryByteSource source(bytes);
            const Picture picture = readBmp(source).picture;
            report.width = picture.width();
            report.height = picture.height();
        } catch (const PictureFileError& error) {
            report.refused = true;
            std::snprintf(report.message, sizeof report.message, "%s", error.what());
        }
        report.peakGrowthKiB = peakResidentKiB() - before;
        reportAndExit(ends[1], report);
    }
    ::close(ends[1]);
    ReadReport report;
    const bool received = ::read(ends[0], &report, sizeof report) == sizeof report;
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(received && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended without a report, status " << status;
    return report;
}

// Run-length rows that paint a few pixels, jump far up and right, paint a few more and stop:
// only what is painted should cost memory.
std::vector<std::uint8_t> scatteredRuns() {
    return {4,   0x12,                  // a run of four
            0,   2,    255, 255,        // delta: far right and up
            0,   3,    1,   2,   3, 0,  // three literal pixels, padded to a word
            0,   0,                     // end of line
            0,   2,    200, 255,        // delta again
            255, 0x21,                  // a long run
            0,   1};                    // end of picture
}

BmpFixture runLength(std::uint32_t compression, std::uint16_t bitCount, std::int32_t side) {
    return {.width = side,
            .height = side,
            .bitCount = bitCount,
            .compression = compression,
            .clrUsed = 2,
            .table = testing::rampTable(2),
            .pixels = scatteredRuns()};
}

TEST(MemoryBound, AShortFileClaimingAHugePictureCostsWhatItHolds) {
    // The largest store a picture may have is 2 GiB.
    const struct {
        const char* name;
        BmpFixture fixture;
        bool refused;
    } cases[] = {
        {"30000 x 30000 at 32 bits", {.width = 30000, .height = 30000, .bitCount = 32}, true},
        {"65535 x 65535 at 24 bits, core header",
         {.headerSize = 12, .width = 65535, .height = 65535, .bitCount = 24},
         true},
        {"2 GiB less one row at 32 bits", {.width = 16384, .height = 32767, .bitCount = 32}, false},
        {"2 GiB exactly, top-down", {.width = 16384, .height = -32768, .bitCount = 32}, false},
        {"16-bit masks, just under 2 GiB",
         {.width = 32768,
          .height = 32767,
          .bitCount = 16,
          .compression = kMasksCompression,
          .masks = ChannelMasks{0xF800, 0x07E0, 0x001F}},
         false},
        {"512 MiB at 1 bit, core header",
         {.headerSize = 12,
          .width = 65535,
          .height = 65535,
          .bitCount = 1,
          .table = testing::rampTable(2)},
         false},
        {"run-length 8 claiming 30000 x 30000", runLength(kRunLength8, 8, 30000), true},
        {"run-length 8 just under 2 GiB decoded", runLength(kRunLength8, 8, 23170), false},
        {"run-length 4 just under 2 GiB decoded", runLength(kRunLength4, 4, 23170), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.fixture.bytes();
        ASSERT_LT(bytes.size(), 100u);

        const ReadReport report = readInChild(bytes);

        EXPECT_EQ(report.refused, c.refused) << report.message;
        if (c.refused) {
            EXPECT_EQ(std::string(report.message), kOutOfMemoryMessage);
        } else {
            EXPECT_EQ(report.width, c.fixture.width);
            EXPECT_EQ(report.height, std::abs(c.fixture.height));
        }
        EXPECT_LE(report.peakGrowthKiB, kAllowedGrowthKiB);
    }
}

}  // namespace
}  // namespace recolor
