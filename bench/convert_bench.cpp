// The conversion pass for each rule, depth and size beside a memcpy of the same pixel store,
// timed in the same iterations, so the "memcpy_ratio" counter says how many copies of the
// picture one pass costs. The memcpy goes into a store of the same kind as the pictures'.
// Both are timed by the thread's processor time (page faults included), which other programs
// on a busy machine disturb far less than the wall clock.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bench/noise.h"
#include "convert/byte_forms.h"
#include "convert/conversion_pass.h"
#include "convert/pass_kernels.h"
#include "formats/any_picture.h"

namespace recolor {
namespace {

// Counts only the processor time of the calling thread: whole seconds plus nanoseconds scaled by
// 1e-9.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct FormatCase {
    const char* name;
    PixelFormat format;
};

// The name text appears in the benchmark names. The masked cases give explicit channel masks, and
// the formats of 8 bits or fewer are given a colour table by samplePicture.
const FormatCase kFormats[] = {
    {"24", {24, std::nullopt}},
    {"32", {32, std::nullopt}},
    {"32masked", {32, ChannelMasks{0x3FF00000, 0x000FFC00, 0x000003FF}}},
    {"16", {16, std::nullopt}},
    {"16masked", {16, ChannelMasks{0xF800, 0x07E0, 0x001F}}},
    {"8", {8, std::nullopt}},
    {"4", {4, std::nullopt}},
    {"1", {1, std::nullopt}},
};

enum class Rule { Multiply, Additive, MultiplySpilling, AdditiveNegative };

struct RuleCase {
    const char* name;
    Rule rule;
};

const RuleCase kRules[] = {{"Multiply", Rule::Multiply},
                           {"Additive", Rule::Additive},
                           {"MultiplySpilling", Rule::MultiplySpilling},
                           {"AdditiveNegative", Rule::AdditiveNegative}};

ChannelTables tablesFor(Rule rule) {
    // Multiply and Additive share these settings. The other two rules take settings with
    // components below 0 or above 255.
    const FilterSettings start{255, 0, 0, 0, 255, 255, 50};
    switch (rule) {
        case Rule::Multiply:
            return multiplyTables(start);
        case Rule::Additive:
            return additiveTables(start);
        case Rule::MultiplySpilling:
            return multiplyTables({-1, 255, 255, 0, 0, 0, 0});
        case Rule::AdditiveNegative:
            return additiveTables({0, 0, 0, 40, 300, -20, 150});
    }
    // Reached only for a value outside the enum's listed ones.
    return {};
}

// Random pixels, made once for each format and size: filling 72 MB takes longer than a pass.
const Picture& samplePicture(const FormatCase& format, std::int32_t width, std::int32_t height) {
    // Keyed by format name, width and height. std::map never moves its nodes, so references handed
    // out stay valid as more pictures are added.
    static std::map<std::tuple<std::string, std::int32_t, std::int32_t>, Picture> made;
    const auto key = std::make_tuple(std::string(format.name), width, height);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    std::vector<TableEntry> table;
    if (format.format.bitsPerPixel <= 8) {
        // 2^bits entries: 256 for 8 bits, 16 for 4, 2 for 1.
        table.resize(std::size_t{1} << format.format.bitsPerPixel);
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Fixed values derived from each index, so the table is the same on every run.
            const auto v = static_cast<std::uint8_t>(i * 37);
            table[i] = {v, static_cast<std::uint8_t>(v ^ 0x5A), static_cast<std::uint8_t>(i), 0};
        }
    }
    Picture picture =
        Picture::create(width, height, format.format, RowOrder::BottomUp, std::move(table));
    bench::fillWithNoise(picture.writablePixelBytes());
    return made.emplace(key, std::move(picture)).first->second;
}

const char* nameOf(InstructionSet set) {
    switch (set) {
        case InstructionSet::Portable:
            return "Portable";
        case InstructionSet::Avx2:
            return "Avx2";
        case InstructionSet::Avx512:
            return "Avx512";
    }
    return "?";
}

struct PassCase {
    FormatCase format;
    Rule rule;
    bool inPlace = false;  // otherwise the picture is a fresh copy, as in the window's pass
    std::optional<InstructionSet> set;
};

void convertPass(benchmark::State& state, PassCase pass) {
    // When the requested set cannot be forced on this processor, the case is skipped with an error
    // and nothing is timed.
    if (pass.set && !forcePassInstructionSet(pass.set)) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    const Picture& source = samplePicture(pass.format, static_cast<std::int32_t>(state.range(0)),
                                          static_cast<std::int32_t>(state.range(1)));
    const ChannelTables tables = tablesFor(pass.rule);
    Picture inPlace = source;
    // inPlace and copyTarget start out sharing the source's pixels. Asking for writable bytes here
    // gives each its own store before timing, so no store is made inside the timed loop.
    inPlace.writablePixelBytes();
    Picture copyTarget = source;
    const auto copyBytes = copyTarget.writablePixelBytes();
    const auto sourceBytes = source.pixelBytes();

    double passSeconds = 0;
    double copySeconds = 0;
    double newCopySeconds = 0;
    for (auto _ : state) {
        // In the default case each iteration converts a fresh share of the source, so making the
        // target store falls inside the pass's time. In place, the same store is converted again
        // and again, its pixels changing each time.
        Picture shared = pass.inPlace ? Picture{} : source;
        Picture& target = pass.inPlace ? inPlace : shared;
        const double passStart = threadSeconds();
        convertPicture(target, tables);
        benchmark::DoNotOptimize(target.pixelBytes().data());
        benchmark::ClobberMemory();
        // The pass time covers only convertPicture and the two barriers that keep the compiler
        // from dropping or moving the writes.
        const double seconds = threadSeconds() - passStart;

        const double copyStart = threadSeconds();
        // The reference copy writes into copyTarget's own store, the same size as the pass's
        // pixels.
        std::memcpy(copyBytes.data(), sourceBytes.data(), sourceBytes.size());
        benchmark::DoNotOptimize(copyBytes.data());
        benchmark::ClobberMemory();
        copySeconds += threadSeconds() - copyStart;

        // What copying the shared picture first would cost: a new store and a memcpy.
        Picture copied = source;
        const double newCopyStart = threadSeconds();
        // copied shares the source, so asking for writable bytes here makes the new store and
        // copies into it, and all of that is timed.
        benchmark::DoNotOptimize(copied.writablePixelBytes().data());
        benchmark::ClobberMemory();
        newCopySeconds += threadSeconds() - newCopyStart;

        // Manual time reports only the pass; the copy timings feed the ratio counters.
        state.SetIterationTime(seconds);
        passSeconds += seconds;
    }
    // Returns the choice of instruction set to the automatic one after the run.
    forcePassInstructionSet(std::nullopt);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sourceBytes.size()));
    // A memcpy_ratio of 2.5 means one pass cost as much processor time as two and a half copies of
    // the pixel store.
    state.counters["memcpy_ratio"] = passSeconds / copySeconds;
    state.counters["new_copy_ratio"] = passSeconds / newCopySeconds;
}

// The vector kernels alone on stores already in memory, in place and into a second store:
// what a pass costs once its target store exists.
void convertKernel(benchmark::State& state, Rule rule, InstructionSet set, bool inPlace) {
    // Unlike convertPass, nothing is forced: the set is handed straight to convertPlainRows.
    if (!processorOffers(set)) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    // kFormats[0] is the plain 24-bit case.
    const Picture& source = samplePicture(kFormats[0], static_cast<std::int32_t>(state.range(0)),
                                          static_cast<std::int32_t>(state.range(1)));
    const auto forms = byteFormsOf(tablesFor(rule));
    Picture first = source;
    const auto firstBytes = first.writablePixelBytes();
    Picture second = source;
    const auto secondBytes = second.writablePixelBytes();
    // The first store's rows are read. They are written back into it in place, or into the second
    // store otherwise. The row count and the row's pixel bytes follow: a 24-bit row of 1152 pixels
    // holds 1152 × 3 = 3456 bytes, while rowBytes() is the step from row to row.
    const PlainRows rows{firstBytes.data(),
                         inPlace ? firstBytes.data() : secondBytes.data(),
                         source.rowBytes(),
                         static_cast<std::size_t>(source.height()),
                         static_cast<std::size_t>(source.width()) * 3,
                         3};
    double kernelSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const double kernelStart = threadSeconds();
        convertPlainRows(rows, *forms, set);
        benchmark::ClobberMemory();
        const double seconds = threadSeconds() - kernelStart;
        const double copyStart = threadSeconds();
        // Also the reference copy. Into a second store, it overwrites the kernel's output with the
        // first store's pixels, which the kernel never changes in that mode.
        std::memcpy(secondBytes.data(), firstBytes.data(), firstBytes.size());
        benchmark::ClobberMemory();
        copySeconds += threadSeconds() - copyStart;
        state.SetIterationTime(seconds);
        kernelSeconds += seconds;
    }
    // Counts the whole store per iteration, row padding included.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(firstBytes.size()));
    state.counters["memcpy_ratio"] = kernelSeconds / copySeconds;
}

void registerPass(const PassCase& pass) {
    // Builds names such as Pass/16masked/Multiply/FromSharedCopy/Chosen; Chosen means the set was
    // left to the automatic choice.
    std::string name = std::string("Pass/") + pass.format.name + "/";
    for (const RuleCase& rule : kRules) {
        if (rule.rule == pass.rule) name += rule.name;
    }
    name += pass.inPlace ? "/InPlace" : "/FromSharedCopy";
    name += std::string("/") + (pass.set ? nameOf(*pass.set) : "Chosen");
    // Each case runs at 1152×768 and at 6000×4000, reporting the manual times set in each
    // iteration.
    benchmark::RegisterBenchmark(name.c_str(), convertPass, pass)
        ->Args({1152, 768})
        ->Args({6000, 4000})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Registers every format with every rule on the automatic set (8 × 4 = 32 cases), then the kernels
// for 2 rules × 3 sets × 2 modes = 12 cases, then 12 forced passes on the 24-bit picture, each at
// two sizes.
void registerPasses() {
    for (const FormatCase& format : kFormats) {
        for (const RuleCase& rule : kRules) {
            registerPass({format, rule.rule, false, std::nullopt});
        }
    }
    for (const Rule rule : {Rule::Multiply, Rule::Additive}) {
        for (const InstructionSet set :
             {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512}) {
            for (const bool inPlace : {false, true}) {
                // For example Kernel/24/Additive/IntoStore/Avx2.
                const std::string name = std::string("Kernel/24/") +
                                         (rule == Rule::Multiply ? "Multiply/" : "Additive/") +
                                         (inPlace ? "InPlace/" : "IntoStore/") + nameOf(set);
                benchmark::RegisterBenchmark(name.c_str(), convertKernel, rule, set, inPlace)
                    ->Args({1152, 768})
                    ->Args({6000, 4000})
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    // The plain 24-bit picture on every path, in place too.
    for (const Rule rule : {Rule::Multiply, Rule::Additive}) {
        for (const InstructionSet set :
             {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512}) {
            for (const bool inPlace : {false, true}) {
                registerPass({kFormats[0], rule, inPlace, set});
            }
        }
    }
}

// Copying a picture before converting it: a new store and a memcpy, for comparison with a pass
// that converts while it copies.
void copyPicture(benchmark::State& state) {
    // Timed by the library's own clock rather than by threadSeconds, since no manual time is set.
    const Picture& source = samplePicture(kFormats[0], static_cast<std::int32_t>(state.range(0)),
                                          static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        Picture copy = source;
        // Asking for writable bytes on a shared copy makes the new store and copies into it; the
        // barrier keeps that work in the loop.
        benchmark::DoNotOptimize(copy.writablePixelBytes().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(source.pixelBytes().size()));
}
BENCHMARK(copyPicture)->Args({1152, 768})->Args({6000, 4000})->Unit(benchmark::kMillisecond);

// What the window does on a click, on its sample photograph: convert a copy of the loaded
// picture, then turn every row into the words it paints. Nothing else happens before paint.
void clickToPaint(benchmark::State& state, Rule rule) {
    // The sample is read from the source tree at run time, once, outside the timed loop.
    const Picture original =
        loadPicture(RECOLOR_SOURCE_DIR "/app/sample/sample.bmp", {PictureFormat::Bmp}).picture;
    const ChannelTables tables = tablesFor(rule);
    // One 32-bit word per pixel with rows packed: row y starts at y × width, so row 2 of a
    // 1152-wide picture starts at word 2304.
    std::vector<std::uint32_t> painted(static_cast<std::size_t>(original.width()) *
                                       static_cast<std::size_t>(original.height()));
    for (auto _ : state) {
        // Each iteration starts again from the loaded picture, so every pass converts the same
        // pixels.
        Picture converted = original;
        convertPicture(converted, tables);
        for (std::int32_t y = 0; y < converted.height(); ++y) {
            converted.readRowArgb32(
                y, painted.data() +
                       static_cast<std::size_t>(y) * static_cast<std::size_t>(converted.width()));
        }
        benchmark::DoNotOptimize(painted.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(clickToPaint, Multiply, Rule::Multiply)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clickToPaint, Additive, Rule::Additive)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recolor

int main(int argc, char** argv) {
    // Registered at run time because these names are built from the tables above.
    recolor::registerPasses();
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the run with exit status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Records in the report which instruction set the pass picks on this processor when nothing is
    // forced.
    benchmark::AddCustomContext("pass_instruction_set",
                                recolor::nameOf(recolor::passInstructionSet()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
