#include "formats/png/idat_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "files/processors.h"
#include "picture/errors.h"

namespace recolor {
namespace {

// libpng's defaults, which decide the bytes: one IDAT holds one of its compression buffers,
// and these are its stream settings for filtered rows.
constexpr std::size_t kChunkData = 8192;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
constexpr std::uint64_t kSmallStream = 16384;
// Below this many filtered bytes the rows are compressed on the calling thread: a second
// thread would cost more than it saves, and a batch keeps every processor busy anyway.
constexpr std::uint64_t kThreadedBytes = std::uint64_t{1} << 20;
// Rows pass between the threads in blocks of about this size, up to 4 MB of them at a time:
// room for the filtering to run ahead while the deflating thread waits for a processor, which
// a streamed picture's reading, on a third thread, keeps busy on two.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kBlocksInFlight = 16;

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };
constexpr unsigned bit(Filter filter) { return 1U << filter; }

void putBigEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// The size libpng judges the stream's window by: the filtered picture, or "large" once a row
// or the height reaches 32768.
std::uint64_t judgedSize(std::size_t rowBytes, std::uint32_t height) {
    return rowBytes < 32768 && height < 32768 ? (rowBytes + 1) * std::uint64_t{height}
                                              : 0xffffffffU;
}

int windowBitsFor(std::uint64_t judged) {
    int bits = kWindowBits;
    if (judged <= kSmallStream) {
        // zlib wants 262 bytes of window beyond the data to see all of it.
        for (std::uint64_t half = 1U << (bits - 1); judged + 262 <= half; half >>= 1) --bits;
    }
    return bits;
}

// libpng lets the first two bytes of a small stream claim the smallest window that holds
// the whole picture, which inflate needs without deflate's margin.
void narrowWindowClaim(std::uint8_t* data, std::uint64_t judged) {
    if (judged > kSmallStream) return;
    unsigned method = data[0];
    if ((method & 0x0f) != 8 || (method & 0xf0) > 0x70) return;
    unsigned info = method >> 4;
    unsigned half = 1U << (info + 7);
    if (judged > half) return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && judged <= half);
    method = (method & 0x0f) | (info << 4);
    data[0] = static_cast<std::uint8_t>(method);
    unsigned flags = data[1] & 0xe0U;
    flags += 0x1f - ((method << 8) + flags) % 0x1f;
    data[1] = static_cast<std::uint8_t>(flags);
}

// One zlib stream cut into IDAT chunks of libpng's length.
class IdatDeflater {
  public:
    IdatDeflater(int level, std::uint64_t judged, const ChunkOutput& output)
        : judged_(judged), output_(output) {
        const int result = deflateInit2(&stream_, level, Z_DEFLATED, windowBitsFor(judged),
                                        kMemoryLevel, Z_FILTERED);
        if (result == Z_MEM_ERROR) failOutOfMemory();
        if (result != Z_OK) throw PictureFileError(kWriteErrorMessage);
        restartChunk();
    }
    IdatDeflater(const IdatDeflater&) = delete;
    IdatDeflater& operator=(const IdatDeflater&) = delete;
    ~IdatDeflater() { deflateEnd(&stream_); }

    void compress(std::span<const std::uint8_t> bytes, bool last) {
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            const int result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            const bool wantsMore = !last && stream_.avail_in == 0;
            if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && wantsMore)) {
                throw PictureFileError(kWriteErrorMessage);
            }
            if (stream_.avail_out == 0) emitChunk(kChunkData);
            if (result == Z_STREAM_END) {
                emitChunk(kChunkData - stream_.avail_out);
                return;
            }
            if (wantsMore) return;
        }
    }

  private:
    void restartChunk() {
        stream_.next_out = chunk_.data() + 8;
        stream_.avail_out = kChunkData;
    }

    void emitChunk(std::size_t length) {
        if (length > 0) {
            if (first_) narrowWindowClaim(chunk_.data() + 8, judged_);
            first_ = false;
            putBigEndian(chunk_.data(), static_cast<std::uint32_t>(length));
            std::memcpy(chunk_.data() + 4, "IDAT", 4);
            const auto sum = crc32(0, chunk_.data() + 4, static_cast<uInt>(4 + length));
            putBigEndian(chunk_.data() + 8 + length, static_cast<std::uint32_t>(sum));
            output_({chunk_.data(), 12 + length});
        }
        restartChunk();
    }

    z_stream stream_{};
    std::array<std::uint8_t, 12 + kChunkData> chunk_{};
    std::uint64_t judged_;
    const ChunkOutput& output_;
    bool first_ = true;
};

// The magnitude libpng's filter choice sums: the filtered byte read as a signed one.
inline std::uint32_t magnitude(std::uint8_t v) {
    return std::min(v, static_cast<std::uint8_t>(-v));
}

// Filters n bytes of `raw` with the row above, both preceded by one pixel of zeros, into
// `out`, and returns the sum of the magnitudes. A row holds at most 4,000,000 bytes, so the
// sum fits.
template <Filter kind>
std::uint32_t applyFilter(const std::uint8_t* __restrict raw, const std::uint8_t* __restrict above,
                          std::size_t n, std::size_t pixelBytes, std::uint8_t* __restrict out) {
    // The pixel before each byte's, within the zeros before the first.
    const std::uint8_t* __restrict rawLeft = raw - pixelBytes;
    const std::uint8_t* __restrict aboveLeft = above - pixelBytes;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int left = rawLeft[i];
        const int up = above[i];
        int predicted = 0;
        if constexpr (kind == Sub) {
            predicted = left;
        } else if constexpr (kind == Up) {
            predicted = up;
        } else if constexpr (kind == Average) {
            predicted = (left + up) >> 1;
        } else {
            const int upLeft = aboveLeft[i];
            const int towardsLeft = std::abs(up - upLeft);
            const int towardsUp = std::abs(left - upLeft);
            const int towardsUpLeft = std::abs(left + up - 2 * upLeft);
            predicted = towardsLeft <= towardsUp && towardsLeft <= towardsUpLeft ? left
                        : towardsUp <= towardsUpLeft                             ? up
                                                                                 : upLeft;
        }
        const auto v = static_cast<std::uint8_t>(raw[i] - predicted);
        out[i] = v;
        sum += magnitude(v);
    }
    return sum;
}

std::uint32_t magnitudeSum(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += magnitude(bytes[i]);
    return sum;
}

// Filters rows one after another as libpng chooses: the candidate with the least sum of
// magnitudes, the earlier of none, sub, up, average and Paeth on a tie, among those libpng
// tries for the picture's shape.
class RowFilter {
  public:
    RowFilter(std::size_t rowBytes, std::size_t pixelBytes, std::uint32_t width,
              std::uint32_t height)
        : rowBytes_(rowBytes),
          pixelBytes_(pixelBytes),
          current_(pixelBytes + rowBytes),
          above_(pixelBytes + rowBytes),
          best_(rowBytes),
          trial_(rowBytes) {
        filters_ = bit(None) | bit(Sub) | bit(Up) | bit(Average) | bit(Paeth);
        if (height == 1) filters_ &= ~(bit(Up) | bit(Average) | bit(Paeth));
        if (width == 1) filters_ &= ~(bit(Sub) | bit(Average) | bit(Paeth));
    }

    // Where the next row's bytes go, in file order.
    std::uint8_t* nextRow() { return current_.data() + pixelBytes_; }

    // Writes the filter byte and the filtered next row to `out`.
    void filterInto(std::uint8_t* out) {
        const std::uint8_t* raw = nextRow();
        const std::uint8_t* above = above_.data() + pixelBytes_;
        Filter chosen = None;
        const std::uint8_t* bytes = raw;
        if (filters_ != bit(None)) {
            std::uint32_t least = magnitudeSum(raw, rowBytes_);
            const auto tryFilter = [&](Filter kind, auto apply) {
                if ((filters_ & bit(kind)) == 0) return;
                const std::uint32_t sum = apply(raw, above, rowBytes_, pixelBytes_, trial_.data());
                if (sum < least) {
                    least = sum;
                    chosen = kind;
                    std::swap(best_, trial_);
                    bytes = best_.data();
                }
            };
            tryFilter(Sub, applyFilter<Sub>);
            tryFilter(Up, applyFilter<Up>);
            tryFilter(Average, applyFilter<Average>);
            tryFilter(Paeth, applyFilter<Paeth>);
        }
        out[0] = chosen;
        std::memcpy(out + 1, bytes, rowBytes_);
        std::swap(current_, above_);
    }

  private:
    std::size_t rowBytes_;
    std::size_t pixelBytes_;
    unsigned filters_;
    // Each preceded by one pixel of zeros, the left neighbour of the first pixel; the row
    // above the first is all zeros.
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> above_;
    std::vector<std::uint8_t> best_;
    std::vector<std::uint8_t> trial_;
};

// Filtered rows, a block at a time.
class BlockFiller {
  public:
    BlockFiller(const EncoderRows& rows, std::size_t rowBytes, std::size_t pixelBytes)
        : rows_(rows),
          lineBytes_(rowBytes + 1),
          rowsPerBlock_(std::max<std::size_t>(1, kBlockBytes / lineBytes_)),
          filter_(rowBytes, pixelBytes, rows.width, rows.height) {}

    std::size_t blockBytes() const { return rowsPerBlock_ * lineBytes_; }
    bool done() const { return next_ == rows_.height; }

    // Fills `block` with the next rows and returns how many bytes it holds.
    std::size_t fill(std::vector<std::uint8_t>& block) {
        block.resize(blockBytes());
        std::size_t used = 0;
        for (std::size_t i = 0; i < rowsPerBlock_ && next_ < rows_.height; ++i, ++next_) {
            rows_.waitForRows(next_ + 1);
            putInRgbOrder(rows_, next_, filter_.nextRow());
            rows_.releaseRows(next_ + 1);
            filter_.filterInto(block.data() + used);
            used += lineBytes_;
        }
        return used;
    }

  private:
    const EncoderRows& rows_;
    std::size_t lineBytes_;
    std::size_t rowsPerBlock_;
    std::uint32_t next_ = 0;
    RowFilter filter_;
};

struct Block {
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
    bool last = false;
};

// Blocks passed from the filtering thread to the compressing one and back. Either side may
// stop the other: the compressor when it fails, the filterer when it gives up.
class BlockQueue {
  public:
    explicit BlockQueue(std::size_t count) : blocks_(count) {
        for (Block& block : blocks_) free_.push_back(&block);
    }

    Block* takeFree() { return take(free_); }
    Block* takeFull() { return take(full_); }
    void putFull(Block* block) { put(full_, block); }
    void putFree(Block* block) { put(free_, block); }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

  private:
    // Waits for a block, or returns null once stopped.
    Block* take(std::deque<Block*>& from) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || !from.empty(); });
        if (stopped_) return nullptr;
        Block* block = from.front();
        from.pop_front();
        return block;
    }

    void put(std::deque<Block*>& to, Block* block) {
        {
            const std::lock_guard lock(mutex_);
            to.push_back(block);
        }
        changed_.notify_all();
    }

    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block*> free_;
    std::deque<Block*> full_;
    bool stopped_ = false;
};

void compressOnThisThread(BlockFiller& filler, IdatDeflater& deflater) {
    std::vector<std::uint8_t> block;
    do {
        const std::size_t used = filler.fill(block);
        deflater.compress({block.data(), used}, filler.done());
    } while (!filler.done());
}

void compressOnSecondThread(BlockFiller& filler, IdatDeflater& deflater) {
    BlockQueue queue(kBlocksInFlight);
    std::exception_ptr failure;
    std::thread compressor([&] {
        try {
            while (Block* block = queue.takeFull()) {
                deflater.compress({block->bytes.data(), block->used}, block->last);
                if (block->last) return;
                queue.putFree(block);
            }
        } catch (...) {
            failure = std::current_exception();
            queue.stop();
        }
    });
    try {
        do {
            Block* block = queue.takeFree();
            if (block == nullptr) break;  // the compressor failed
            block->used = filler.fill(block->bytes);
            block->last = filler.done();
            queue.putFull(block);
        } while (!filler.done());
    } catch (...) {
        queue.stop();
        compressor.join();
        throw;
    }
    // The compressor returns after the last block, or at its first failure.
    compressor.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void writeIdatChunks(const EncoderRows& rows, int level, const ChunkOutput& output) {
    const std::size_t pixelBytes = rows.alpha ? 4 : 3;
    const std::size_t rowBytes = pixelBytes * rows.width;
    IdatDeflater deflater(level, judgedSize(rowBytes, rows.height), output);
    BlockFiller filler(rows, rowBytes, pixelBytes);
    const std::uint64_t filteredBytes = (rowBytes + 1) * std::uint64_t{rows.height};
    if (filteredBytes < kThreadedBytes || availableProcessors() < 2) {
        compressOnThisThread(filler, deflater);
    } else {
        compressOnSecondThread(filler, deflater);
    }
}

std::span<const std::uint8_t> iendChunk() {
    static constexpr std::uint8_t kIend[] = {0,   0,   0,    0,    'I',  'E',
                                             'N', 'D', 0xae, 0x42, 0x60, 0x82};
    return kIend;
}

}  // namespace recolor
