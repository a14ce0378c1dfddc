// The handoff between a reader filling a picture on its own thread and a writer taking its
// rows as they arrive, driven directly: what each side sees when the other finishes, fails or
// gives up. scripts/ci_threads.sh runs these under ThreadSanitizer.
#include "formats/row_handoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "formats/coded_rows.h"

namespace recolor {
namespace {

constexpr std::int32_t kWidth = 5;
constexpr std::int32_t kHeight = 40;  // two whole steps of kRowsPassedOnAtOnce and eight rows

// What the reader writes into every byte of row y from the top, and what the conversion on
// its thread makes of it.
std::uint8_t readByte(std::uint32_t y) { return static_cast<std::uint8_t>(y + 1); }
std::uint8_t convertedByte(std::uint32_t y) { return static_cast<std::uint8_t>(~readByte(y)); }

struct Range {
    std::size_t first;
    std::size_t count;
    friend bool operator==(const Range&, const Range&) = default;
};

// The reader's side on a thread of its own: it passes on a picture of `format` and `order`,
// fills it from the top in steps, telling the handoff after each, and runs `afterStep` with
// the rows read so far (which may throw, or wait for the writer). The rows it converted, in
// stored order, are kept for the test.
class Reader {
  public:
    Reader(
        PixelFormat format, RowOrder order,
        std::function<void(std::uint32_t rows)> afterStep = [](std::uint32_t) {})
        : handoff([this](Picture& picture, std::size_t first, std::size_t count) {
              converted.push_back({first, count});
              const std::span<std::uint8_t> bytes = picture.writablePixelBytes();
              for (std::size_t i = first * picture.rowBytes();
                   i < (first + count) * picture.rowBytes(); ++i) {
                  bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
              }
          }),
          format_(format),
          order_(order),
          afterStep_(std::move(afterStep)) {}

    ~Reader() {
        if (thread_.joinable()) thread_.join();
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

    // Joins the thread: the reader's failure, if any. The picture goes with the reader, as a
    // failing one frees it when it unwinds.
    std::exception_ptr finish() {
        thread_.join();
        return failure;
    }

    RowHandoff handoff;
    PictureFile file;
    std::vector<Range> converted;  // the reader's thread's, read once it is joined
    std::exception_ptr failure;

  private:
    void run() {
        try {
            file.format = PictureFormat::Png;
            file.picture = Picture::create(kWidth, kHeight, format_, order_);
            handoff.passOn(file, [this] {
                const RowsFromTop rows = writableRowsFromTop(file.picture);
                for (std::uint32_t y = 0; y < std::uint32_t(kHeight);) {
                    const std::uint32_t end =
                        std::min(std::uint32_t(kHeight), y + kRowsPassedOnAtOnce);
                    for (; y < end; ++y) {
                        std::fill_n(rows.row(y), file.picture.rowBytes(), readByte(y));
                    }
                    handoff.rowsRead(end);
                    afterStep_(end);
                }
            });
        } catch (...) {
            failure = std::current_exception();
            file = {};
        }
        handoff.end(failure);
    }

    PixelFormat format_;
    RowOrder order_;
    std::function<void(std::uint32_t)> afterStep_;
    std::thread thread_;
};

// Whether the writer's rows [from, to) from the top hold the converted bytes.
bool rowsConverted(const EncoderRows& rows, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t y = from; y < to; ++y) {
        for (int x = 0; x < kWidth * rows.bytesPerPixel; ++x) {
            if (rows.row(y)[x] != convertedByte(y)) return false;
        }
    }
    return true;
}

bool isStopped(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HandoffStopped&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A whole read, either row order: the writer reads each row once it has waited for it, and
// the reader converted each stored row once, in the order the rows arrived from the top.
TEST(RowHandoff, TheWriterReadsEachRowConvertedAsItArrivesInEitherRowOrder) {
    const struct {
        RowOrder order;
        std::vector<Range> converted;
    } cases[] = {
        {RowOrder::TopDown, {{0, 16}, {16, 16}, {32, 8}}},
        {RowOrder::BottomUp, {{24, 16}, {8, 16}, {0, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order == RowOrder::TopDown ? "top-down" : "bottom-up");
        Reader reader(PixelFormat{24, {}, false}, c.order);
        reader.start();
        ASSERT_TRUE(reader.handoff.waitForBegin());
        ASSERT_TRUE(reader.handoff.rowsInOrder());
        EXPECT_EQ(reader.handoff.head().format, PictureFormat::Png);
        EXPECT_TRUE(reader.handoff.head().picture.empty());
        const EncoderRows rows = reader.handoff.rows();
        EXPECT_EQ(rows.arriving, &reader.handoff);
        for (std::uint32_t y = 0; y < std::uint32_t(kHeight); ++y) {
            rows.waitForRows(y + 1);
            ASSERT_TRUE(rowsConverted(rows, y, y + 1)) << y;
        }
        reader.handoff.waitForEnd();
        EXPECT_EQ(reader.finish(), nullptr);
        EXPECT_EQ(reader.converted, c.converted);
    }
}

// A reader that fails after passing rows on: the writer has the rows it waited for, and they
// stay readable after the reader has let its picture go; the next wait and the wait for the
// end say that the reading stopped.
TEST(RowHandoff, AReaderThatFailsAfterPassingRowsOnStopsTheWriterAndLeavesItsRows) {
    Reader reader(PixelFormat{24, {}, false}, RowOrder::BottomUp, [](std::uint32_t rows) {
        if (rows == kRowsPassedOnAtOnce) throw std::runtime_error("broken file");
    });
    reader.start();
    ASSERT_TRUE(reader.handoff.waitForBegin());
    const EncoderRows rows = reader.handoff.rows();
    rows.waitForRows(kRowsPassedOnAtOnce);
    EXPECT_THROW(rows.waitForRows(kRowsPassedOnAtOnce + 1), HandoffStopped);
    EXPECT_THROW(reader.handoff.waitForEnd(), HandoffStopped);
    const std::exception_ptr failure = reader.finish();
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(isStopped(failure));  // the reader's own failure is the one to report
    EXPECT_TRUE(reader.file.picture.empty());
    EXPECT_TRUE(rowsConverted(rows, 0, kRowsPassedOnAtOnce));
}

// A writer that gives up stops the reader at its next step, or before it starts.
TEST(RowHandoff, AWriterThatGivesUpStopsTheReader) {
    std::promise<void> gaveUp;
    std::shared_future<void> given = gaveUp.get_future().share();
    Reader reader(PixelFormat{24, {}, false}, RowOrder::TopDown, [given](std::uint32_t rows) {
        if (rows == kRowsPassedOnAtOnce) given.wait();
    });
    reader.start();
    ASSERT_TRUE(reader.handoff.waitForBegin());
    reader.handoff.rows().waitForRows(kRowsPassedOnAtOnce);
    reader.handoff.giveUp();
    gaveUp.set_value();
    EXPECT_THROW(reader.handoff.waitForEnd(), HandoffStopped);
    EXPECT_TRUE(isStopped(reader.finish()));
    EXPECT_EQ(reader.converted, (std::vector<Range>{{0, 16}}));

    Reader early(PixelFormat{24, {}, false}, RowOrder::TopDown);
    early.handoff.giveUp();
    early.start();
    EXPECT_FALSE(early.handoff.waitForBegin());
    EXPECT_TRUE(isStopped(early.finish()));
    EXPECT_TRUE(early.converted.empty());
}

// Rows with opacity are not written as they arrive (the encoder must know first whether some
// pixel is not opaque), yet the reader still converts every one; an unused fourth byte is no
// opacity.
TEST(RowHandoff, OpacityHoldsTheWriterBackUntilTheEndAndTheReaderStillConverts) {
    const struct {
        PixelFormat format;
        bool inOrder;
    } cases[] = {{{32, {}, true}, false}, {{32, {}, false}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.alpha);
        Reader reader(c.format, RowOrder::BottomUp);
        reader.start();
        ASSERT_TRUE(reader.handoff.waitForBegin());
        EXPECT_EQ(reader.handoff.rowsInOrder(), c.inOrder);
        reader.handoff.waitForEnd();
        EXPECT_EQ(reader.finish(), nullptr);
        EXPECT_EQ(reader.converted, (std::vector<Range>{{24, 16}, {8, 16}, {0, 8}}));
        Picture scratch;
        EXPECT_TRUE(rowsConverted(encoderRows(reader.file, scratch), 0, kHeight));
    }
}

// A reader that never passes its picture on (its format decodes the whole file at once): the
// writer learns it at the end and waits for the whole picture.
TEST(RowHandoff, AReaderThatNeverPassesOnEndsTheWritersWaitForTheBeginning) {
    RowHandoff handoff([](Picture&, std::size_t, std::size_t) {});
    std::thread reader([&] { handoff.end(nullptr); });
    EXPECT_FALSE(handoff.waitForBegin());
    handoff.waitForEnd();
    reader.join();
}

}  // namespace
}  // namespace recolor
