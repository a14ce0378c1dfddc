#include "formats/tiff/tiff_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "formats/format_errors.h"
#include "formats/format_table.h"

namespace recolor {
namespace {

TiffState& stateOf(thandle_t handle) { return *static_cast<TiffState*>(handle); }

tmsize_t readBytes(thandle_t handle, void* target, tmsize_t length) {
    TiffState& state = stateOf(handle);
    if (length < 0) return -1;
    const std::uint64_t size = state.size();
    const std::uint64_t available = state.position < size ? size - state.position : 0;
    const auto wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t taken = std::min(wanted, available);
    std::uint64_t got = taken;
    if (state.source != nullptr) {
        // Nothing may be thrown through libtiff.
        try {
            got = state.source->readAt(state.position, {static_cast<std::uint8_t*>(target),
                                                        static_cast<std::size_t>(taken)});
        } catch (...) {
            state.inputFailure = std::current_exception();
            return -1;
        }
    } else if (taken > 0) {
        std::memcpy(target, state.data() + state.position, taken);
    }
    if (got < wanted) state.cutShort = true;
    state.position += got;
    return static_cast<tmsize_t>(got);
}

tmsize_t writeBytes(thandle_t handle, void* bytes, tmsize_t length) {
    TiffState& state = stateOf(handle);
    if (state.output == nullptr || length < 0 || state.outputFailure) return -1;
    try {
        const std::uint64_t end = state.position + static_cast<std::uint64_t>(length);
        if (end > state.output->size()) state.output->resize(end);
        std::memcpy(state.output->data() + state.position, bytes, static_cast<std::size_t>(length));
        state.position = end;
        return length;
    } catch (...) {
        state.outputFailure = std::current_exception();
        return -1;
    }
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    TiffState& state = stateOf(handle);
    constexpr auto kFailed = static_cast<toff_t>(-1);
    // Beyond anything either side could hold; keeps every sum below from wrapping around.
    constexpr std::uint64_t kFarthest = std::uint64_t{1} << 48;
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = state.position;
    if (whence == SEEK_END) base = state.size();
    // A step back arrives as a huge unsigned offset.
    const auto step = static_cast<std::int64_t>(offset);
    if (whence != SEEK_SET && step < 0) {
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(step);
        if (back > base) return kFailed;
        state.position = base - back;
        return state.position;
    }
    if (offset > kFarthest || base > kFarthest) return kFailed;
    state.position = base + offset;
    return state.position;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return stateOf(handle).size(); }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* userData, const char*, const char* format, va_list arguments) {
    auto& state = *static_cast<TiffState*>(userData);
    // libtiff's own refusal of a block over kLargestTiffBlock, and a failed allocation. Its
    // "Failed to allocate memory" also stands for a count of zero in a broken file.
    for (const char* mark : {"Out of memory", "Not enough memory", "byte limit"}) {
        if (std::strstr(format, mark) != nullptr) state.outOfMemory = true;
    }
    // The module libtiff names is often the file's name, which is no help here.
    if (state.reason[0] == '\0') {
        std::vsnprintf(state.reason, sizeof(state.reason), format, arguments);
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

TiffHandle openTiff(TiffState& state, const char* mode) {
    // The handlers of each open file take every message; the process-wide ones, which print
    // to stderr, remain only for the few messages libtiff gives before a file is open.
    static const bool kSilenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    static_cast<void>(kSilenced);
    const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) failOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &state);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &state);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kLargestTiffBlock));
    return TiffHandle(TIFFClientOpenExt("memory", mode, &state, readBytes, writeBytes, seekTo,
                                        closeNothing, sizeOf, mapNothing, unmapNothing,
                                        options.get()));
}

[[noreturn]] void throwReadFailure(const TiffState& state) {
    if (state.inputFailure) std::rethrow_exception(state.inputFailure);
    if (state.cutShort) throw PictureFileError(kReadErrorMessage);
    if (state.outOfMemory) failOutOfMemory();
    failUndecodable(formatRow(PictureFormat::Tiff).title, state.reason);
}

}  // namespace recolor
