// The conversion pass on 24-bit pictures beside a plain copy of the same pixel store, so the
// "memcpy_ratio" counter says how many copies of the picture one pass costs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "convert/conversion_pass.h"

namespace recolor {
namespace {

using Clock = std::chrono::steady_clock;

Picture randomPicture(std::int32_t width, std::int32_t height) {
    Picture picture = Picture::create(width, height, {24, std::nullopt});
    std::mt19937 random(1);
    for (auto& byte : picture.writablePixelBytes()) byte = static_cast<std::uint8_t>(random());
    return picture;
}

enum class Rule { Multiply, Additive, MultiplySpilling };

ChannelTables tablesFor(Rule rule) {
    const FilterSettings start{255, 0, 0, 0, 255, 255, 50};
    switch (rule) {
        case Rule::Multiply:
            return multiplyTables(start);
        case Rule::Additive:
            return additiveTables(start);
        case Rule::MultiplySpilling:
            return multiplyTables({-1, 255, 255, 0, 0, 0, 0});
    }
    return {};
}

double secondsOfMemcpy(const Picture& picture, std::int64_t iterations) {
    const auto source = picture.pixelBytes();
    std::vector<std::uint8_t> target(source.size(), 1);
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < iterations; ++i) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// fromSharedCopy: the picture is a fresh copy of another, as in the window's pass, so the
// conversion also makes the new store; otherwise it rewrites its own store in place.
void convertPass(benchmark::State& state, Rule rule, bool fromSharedCopy) {
    const Picture source = randomPicture(static_cast<std::int32_t>(state.range(0)),
                                         static_cast<std::int32_t>(state.range(1)));
    const ChannelTables tables = tablesFor(rule);
    Picture inPlace = source;
    inPlace.writablePixelBytes();

    double seconds = 0;
    for (auto _ : state) {
        Picture copy = fromSharedCopy ? source : Picture{};
        Picture& target = fromSharedCopy ? copy : inPlace;
        const auto start = Clock::now();
        convertPicture(target, tables);
        benchmark::DoNotOptimize(target.pixelBytes().data());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const std::int64_t bytes = static_cast<std::int64_t>(source.pixelBytes().size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["memcpy_ratio"] = seconds / secondsOfMemcpy(source, state.iterations());
}

void registerPasses() {
    const struct {
        const char* name;
        Rule rule;
    } rules[] = {{"Multiply", Rule::Multiply},
                 {"Additive", Rule::Additive},
                 {"MultiplySpilling", Rule::MultiplySpilling}};
    for (const auto& r : rules) {
        for (const bool shared : {false, true}) {
            const std::string name = std::string("ConvertPicture24/") + r.name +
                                     (shared ? "/FromSharedCopy" : "/InPlace");
            benchmark::RegisterBenchmark(name.c_str(), convertPass, r.rule, shared)
                ->Args({1152, 768})
                ->Args({6000, 4000})
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void copyStore(benchmark::State& state) {
    const Picture source = randomPicture(static_cast<std::int32_t>(state.range(0)),
                                         static_cast<std::int32_t>(state.range(1)));
    const auto bytes = source.pixelBytes();
    std::vector<std::uint8_t> target(bytes.size(), 1);
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(copyStore)->Args({1152, 768})->Args({6000, 4000})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recolor

int main(int argc, char** argv) {
    recolor::registerPasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
