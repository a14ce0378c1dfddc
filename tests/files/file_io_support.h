#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "files/safe_save.h"
#include "picture/errors.h"
#include "tests/files/scratch_folder_support.h"

// What the tests of the file layer share, on every system.
namespace recolor::testing {

inline constexpr const char* kFileNotFound = "指定されたファイルが見つかりません。";
inline constexpr const char* kPathNotFound = "指定されたパスが見つかりません。";
inline constexpr const char* kAccessDenied = "アクセスが拒否されました。";

// The message of the PictureFileError that `action` throws, or "(no error)".
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(no error)";
}

inline std::vector<std::uint8_t> countingBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Saves `bytes` to `path` through the safe save.
inline void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

class AtomicFileWriterTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const std::vector<std::uint8_t> earlier = countingBytes(300);
    const std::vector<std::uint8_t> later = countingBytes(5000);
};

// A folder to save bitmaps in, and a file's earlier bytes that a failed save must keep.
class BitmapFileTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const std::vector<std::uint8_t> earlier{'B', 'M', 1, 2, 3, 4, 5};
};

}  // namespace recolor::testing
