// Loading and saving picture files beside a plain read or write of the same bytes, timed in
// the same iterations: "plain_ratio" says how many plain transfers one load or save costs.
// A save replaces its file only once the bytes are on disk, so its plain write is followed by
// fsync as well. Wall-clock time: waiting for the disk is part of the cost.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/any_picture.h"

namespace recolor {
namespace {

using Clock = std::chrono::steady_clock;

// Gives the seconds since start as a double, the unit that SetIterationTime expects and that the
// plain-transfer totals add up in.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::filesystem::path scratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("recolor_file_bench_" + name);
}

// Makes a 24-bit picture whose bytes come from hashing each byte's index, so neighbouring bytes
// differ and the bench does not run on a plain block of one colour.
Picture samplePicture(std::int32_t width, std::int32_t height) {
    Picture picture = Picture::create(width, height, {24, std::nullopt});
    auto bytes = picture.writablePixelBytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    return picture;
}

// Measures the size by seeking to the end, then reads until it has every byte or read returns 0 or
// -1. The buffer is left uninitialised so that zeroing it is not timed.
void plainRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
    ::lseek(fd, 0, SEEK_SET);
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(fd, bytes.get() + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    benchmark::DoNotOptimize(bytes.get());
    ::close(fd);
}

// Writes only the pixel bytes, then calls fsync, as a save does before it replaces its file.
void plainWrite(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    ::fsync(fd);
    ::close(fd);
}

void loadFile(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    // The name carries the size, so each Args case loads its own file.
    const std::string path = scratchFile(std::to_string(width) + "x" + std::to_string(height));
    // The file is written once before the loop, and every iteration loads that same file.
    savePicture({samplePicture(width, height)}, {PictureFormat::Bmp}, path);
    double loadSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto loadStart = Clock::now();
        benchmark::DoNotOptimize(
            loadPicture(path, {PictureFormat::Bmp}).picture.pixelBytes().data());
        const double seconds = secondsSince(loadStart);
        const auto plainStart = Clock::now();
        plainRead(path);
        plainSeconds += secondsSince(plainStart);
        // Because of UseManualTime, only the load time is reported. The plain read is timed apart
        // and shows up only in plain_ratio.
        state.SetIterationTime(seconds);
        loadSeconds += seconds;
    }
    // The bytes counted are the whole file's size. For 1152x768 the pixel data alone is 1152*3*768
    // = 2,654,208 bytes.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    // Total load time over total plain time. For example, 12 ms against 3 ms gives 4.
    state.counters["plain_ratio"] = loadSeconds / plainSeconds;
    std::filesystem::remove(path);
}

void saveFile(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const Picture picture = samplePicture(width, height);
    const std::string path = scratchFile("saved.bmp");
    const std::string plainPath = scratchFile("plain.bmp");
    // This first save means that every timed save replaces a file that already exists.
    savePicture({picture}, {PictureFormat::Bmp}, path);
    double saveSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const auto saveStart = Clock::now();
        savePicture({picture}, {PictureFormat::Bmp}, path);
        const double seconds = secondsSince(saveStart);
        const auto plainStart = Clock::now();
        // The plain write goes to a separate file, so it never touches the saved one.
        plainWrite(plainPath, picture.pixelBytes());
        plainSeconds += secondsSince(plainStart);
        state.SetIterationTime(seconds);
        saveSeconds += seconds;
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["plain_ratio"] = saveSeconds / plainSeconds;
    std::filesystem::remove(path);
    std::filesystem::remove(plainPath);
}

// Each benchmark runs at two sizes, 1152x768 and 6000x4000, and reports in milliseconds.
BENCHMARK(loadFile)
    ->Args({1152, 768})
    ->Args({6000, 4000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(saveFile)
    ->Args({1152, 768})
    ->Args({6000, 4000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recolor

BENCHMARK_MAIN();
