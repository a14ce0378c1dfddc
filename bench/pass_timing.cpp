// The window's click without the window: the channel tables made from the settings and one pass
// over a copy of the picture, as the conversion buttons do, timed with the standard clock alone
// so that every build compiles it, the Windows one too, where Google Benchmark is not built.
// Run the Linux and the Windows program on the same machine (bench/pass_timing.sh does) to
// compare the two builds' passes:
//   pass_timing [SECONDS_PER_CASE]
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/noise.h"
#include "convert/conversion_pass.h"

namespace recolor {
namespace {

struct SizeCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

constexpr SizeCase kSizes[] = {
    {"64x64", 64, 64}, {"320x240", 320, 240}, {"1024x768", 1024, 768}, {"1920x1080", 1920, 1080}};

struct RuleCase {
    const char* name;
    ChannelTables (*tables)(const FilterSettings&);
    FilterSettings settings;
};

// The window's settings at start, and a blend whose results leave 0..255 (the slow path).
const RuleCase kRules[] = {
    {"multiply", multiplyTables, {255, 0, 0, 0, 255, 255, 50}},
    {"blend", additiveTables, {255, 0, 0, 0, 255, 255, 50}},
    {"blend-spilling", additiveTables, {0, 0, 0, 40, 300, -20, 150}},
};

using Clock = std::chrono::steady_clock;

// The median of batches of runs, each batch long enough for the clock, in microseconds per run.
template <typename Run>
double medianMicroseconds(double secondsPerCase, Run run) {
    int perBatch = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i) run();
        if (Clock::now() - start >= std::chrono::milliseconds(5) || perBatch >= (1 << 20)) break;
        perBatch *= 2;
    }
    std::vector<double> batches;
    const auto caseStart = Clock::now();
    while (batches.size() < 5 ||
           std::chrono::duration<double>(Clock::now() - caseStart).count() < secondsPerCase) {
        const auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i) run();
        batches.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                          perBatch);
    }
    const auto middle = batches.begin() + static_cast<std::ptrdiff_t>(batches.size() / 2);
    std::nth_element(batches.begin(), middle, batches.end());
    return *middle;
}

int run(double secondsPerCase) {
    // A size alone is a click on a shown picture, which shares its store with the loaded one
    // and so is written into a new store; "-own" is the pass in place.
    std::printf("%-16s %-10s %12s\n", "rule", "size", "us/click");
    for (const RuleCase& rule : kRules) {
        const double tables = medianMicroseconds(secondsPerCase, [&] {
            volatile std::int32_t sink = rule.tables(rule.settings).red[128];
            static_cast<void>(sink);
        });
        std::printf("%-16s %-10s %12.3f\n", rule.name, "tables", tables);
        for (const SizeCase& size : kSizes) {
            Picture source = Picture::create(size.width, size.height, {24, std::nullopt});
            bench::fillWithNoise(source.writablePixelBytes());
            // Every click after the first writes into the pages the one before gave back.
            const double click = medianMicroseconds(secondsPerCase, [&] {
                Picture shown = source;
                convertPicture(shown, rule.tables(rule.settings));
            });
            std::printf("%-16s %-10s %12.3f\n", rule.name, size.name, click);
            // The pass alone, over a picture no one else holds: no store is made.
            Picture own = source;
            own.writablePixelBytes();
            const double inPlace = medianMicroseconds(
                secondsPerCase, [&] { convertPicture(own, rule.tables(rule.settings)); });
            std::printf("%-16s %-10s %12.3f\n", rule.name,
                        (std::string(size.name) + "-own").c_str(), inPlace);
        }
    }
    return 0;
}

}  // namespace
}  // namespace recolor

int main(int argc, char** argv) {
    double seconds = 0.3;
    if (argc > 1) {
        char* end = nullptr;
        seconds = std::strtod(argv[1], &end);
        if (end == argv[1] || *end != '\0' || !(seconds > 0 && seconds <= 60)) {
            std::fprintf(stderr, "usage: %s [SECONDS_PER_CASE, above 0 and at most 60]\n", argv[0]);
            return 2;
        }
    }
    return recolor::run(seconds);
}
