#include "convert/pass_kernels.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RECOLOR_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace recolor {
namespace {

// Whole pixels of 3 and of 4 bytes, and whole 64-byte vectors: every block starts with a
// blue byte and the same lane pattern.
constexpr std::size_t kBlockBytes = 192;

struct BlockPattern {
    alignas(64) std::array<std::uint16_t, kBlockBytes> factor{};
    alignas(64) std::array<std::uint16_t, kBlockBytes> offset{};
};

BlockPattern patternOf(const ByteForms& forms, int bytesPerPixel) {
    BlockPattern pattern;
    const auto stride = static_cast<std::size_t>(bytesPerPixel);
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
        const std::size_t byte = i % stride;
        const ChannelForm form = byte < 3 ? forms.blueGreenRed[byte] : identityForm(forms.kind);
        pattern.factor[i] = form.factor;
        pattern.offset[i] = form.offset;
    }
    return pattern;
}

// The loops every instruction set compiles: inlined into each kernel below, so that the
// compiler vectorises them for that kernel's target.

template <typename Form>
[[gnu::always_inline]] inline void convertBlock(const std::uint8_t* source, std::uint8_t* target,
                                                const BlockPattern& lanes) {
    for (std::size_t j = 0; j < kBlockBytes; ++j) {
        target[j] = Form::apply(source[j], lanes.factor[j], lanes.offset[j]);
    }
}

// Converts `count` bytes that start with a pixel.
template <typename Form>
[[gnu::always_inline]] inline void convertRun(const std::uint8_t* source, std::uint8_t* target,
                                              std::size_t count, const BlockPattern& lanes) {
    std::size_t i = 0;
    for (; i + kBlockBytes <= count; i += kBlockBytes) {
        convertBlock<Form>(source + i, target + i, lanes);
    }
    for (std::size_t j = 0; i < count; ++i, ++j) {
        target[i] = Form::apply(source[i], lanes.factor[j], lanes.offset[j]);
    }
}

template <typename Form>
[[gnu::always_inline]] inline void convertRows(const PlainRows& shared,
                                               const BlockPattern& pattern) {
    // Local copies, so that no store into the rows can be taken to change them.
    const BlockPattern lanes = pattern;
    const PlainRows rows = shared;
    // Rows without padding are one run of pixels.
    if (rows.pixelBytes == rows.rowBytes) {
        convertRun<Form>(rows.source, rows.target, rows.rows * rows.rowBytes, lanes);
        return;
    }
    for (std::size_t y = 0; y < rows.rows; ++y) {
        convertRun<Form>(rows.source + y * rows.rowBytes, rows.target + y * rows.rowBytes,
                         rows.pixelBytes, lanes);
    }
}

template <typename Form>
void convertPortable(const PlainRows& rows, const BlockPattern& pattern) {
    convertRows<Form>(rows, pattern);
}

#ifdef RECOLOR_X86_KERNELS
// Copies at least this large go around the caches: the picture would not stay in them, and a
// target line fetched only to be overwritten would add a third stream of memory traffic.
constexpr std::size_t kStreamingBytes = std::size_t{8} << 20;

// The bytes to stream when the rows are one large run copied into a separate, 64-byte
// aligned target (every block then starts on a 64-byte boundary); otherwise 0.
std::size_t streamableBytes(const PlainRows& rows) {
    const std::size_t count = rows.rows * rows.rowBytes;
    const bool streamable = rows.pixelBytes == rows.rowBytes && rows.source != rows.target &&
                            count >= kStreamingBytes &&
                            reinterpret_cast<std::uintptr_t>(rows.target) % 64 == 0;
    return streamable ? count : 0;
}

// Both vector kernels: converts the rows, streaming a large copy out with 32-byte stores that
// the processor's write-combining merges into whole lines. Inlined, it is vectorised for the
// kernel's own target.
template <typename Form>
[[gnu::target("avx2"), gnu::always_inline]] inline void convertRowsStreaming(
    const PlainRows& rows, const BlockPattern& pattern) {
    const std::size_t count = streamableBytes(rows);
    if (count == 0) {
        convertRows<Form>(rows, pattern);
        return;
    }
    const BlockPattern lanes = pattern;
    std::size_t i = 0;
    for (; i + kBlockBytes <= count; i += kBlockBytes) {
        alignas(64) std::uint8_t block[kBlockBytes];
        convertBlock<Form>(rows.source + i, block, lanes);
        for (std::size_t k = 0; k < kBlockBytes; k += 32) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(rows.target + i + k),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(block + k)));
        }
    }
    // Streamed stores are weakly ordered: fence them before ordinary stores follow.
    _mm_sfence();
    convertRun<Form>(rows.source + i, rows.target + i, count - i, lanes);
}

template <typename Form>
[[gnu::target("avx2")]] void convertAvx2(const PlainRows& rows, const BlockPattern& pattern) {
    convertRowsStreaming<Form>(rows, pattern);
}

template <typename Form>
[[gnu::target("avx512f,avx512bw")]] void convertAvx512(const PlainRows& rows,
                                                       const BlockPattern& pattern) {
    convertRowsStreaming<Form>(rows, pattern);
}
#endif

template <typename Form>
void convertWith(const PlainRows& rows, const BlockPattern& pattern, InstructionSet set) {
#ifdef RECOLOR_X86_KERNELS
    switch (set) {
        case InstructionSet::Avx512:
            convertAvx512<Form>(rows, pattern);
            return;
        case InstructionSet::Avx2:
            convertAvx2<Form>(rows, pattern);
            return;
        case InstructionSet::Portable:
            break;
    }
#endif
    (void)set;
    convertPortable<Form>(rows, pattern);
}

InstructionSet widestOffered() {
    if (processorOffers(InstructionSet::Avx512)) return InstructionSet::Avx512;
    if (processorOffers(InstructionSet::Avx2)) return InstructionSet::Avx2;
    return InstructionSet::Portable;
}

constexpr int kNotForced = -1;
std::atomic<int> forcedSet{kNotForced};

}  // namespace

bool processorOffers(InstructionSet set) {
    switch (set) {
        case InstructionSet::Portable:
            return true;
#ifdef RECOLOR_X86_KERNELS
        case InstructionSet::Avx2:
            return __builtin_cpu_supports("avx2");
        case InstructionSet::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
        default:
            return false;
    }
}

InstructionSet passInstructionSet() {
    static const InstructionSet widest = widestOffered();
    const int forced = forcedSet.load(std::memory_order_relaxed);
    return forced == kNotForced ? widest : static_cast<InstructionSet>(forced);
}

bool forcePassInstructionSet(std::optional<InstructionSet> set) {
    if (set && !processorOffers(*set)) return false;
    forcedSet.store(set ? static_cast<int>(*set) : kNotForced, std::memory_order_relaxed);
    return true;
}

void convertPlainRows(const PlainRows& rows, const ByteForms& forms, InstructionSet set) {
    const BlockPattern pattern = patternOf(forms, rows.bytesPerPixel);
    if (forms.kind == FormKind::Multiply) {
        convertWith<MultiplyForm>(rows, pattern, set);
    } else {
        convertWith<BlendForm>(rows, pattern, set);
    }
}

}  // namespace recolor
