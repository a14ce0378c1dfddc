#include "convert/pass_kernels.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RECOLOR_X86_KERNELS 1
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
// Converts `count` bytes that start with a pixel. Ordinary stores, not streaming ones: a
// pass's separate target is a new store whose pages the system zeroes as they are first
// touched, so the lines it writes are already in the caches.
template <typename Form>
[[gnu::always_inline]] inline void convertRun(const std::uint8_t* source, std::uint8_t* target,
                                              std::size_t count, const BlockPattern& lanes) {
    std::size_t i = 0;
    for (; i + kBlockBytes <= count; i += kBlockBytes) {
        for (std::size_t j = 0; j < kBlockBytes; ++j) {
            target[i + j] = Form::apply(source[i + j], lanes.factor[j], lanes.offset[j]);
        }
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
template <typename Form>
[[gnu::target("avx2")]] void convertAvx2(const PlainRows& rows, const BlockPattern& pattern) {
    convertRows<Form>(rows, pattern);
}

template <typename Form>
[[gnu::target("avx512f,avx512bw")]] void convertAvx512(const PlainRows& rows,
                                                       const BlockPattern& pattern) {
    convertRows<Form>(rows, pattern);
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
