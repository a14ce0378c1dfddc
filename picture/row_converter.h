#pragma once

#include <array>
#include <cstdint>

#include "picture/channel_layout.h"
#include "picture/picture.h"

namespace recolor {

// Turns stored rows of one picture into 0xFFRRGGBB words. The routine for the picture's
// format is chosen once, when the converter is made, so a row costs no per-pixel dispatch.
class RowConverter {
  public:
    explicit RowConverter(const Picture& picture);

    // The whole row, width() words.
    void convert(const std::uint8_t* row, std::uint32_t* out) const {
        routine_(*this, row, 0, width_, out);
    }
    // The `count` columns from `first` on, cut to the row: one word for each column of the
    // picture in that range.
    void convert(const std::uint8_t* row, std::int32_t first, std::int32_t count,
                 std::uint32_t* out) const;

  private:
    // Converts the columns [begin, end), which lie within the row.
    using Routine = void (*)(const RowConverter&, const std::uint8_t*, std::int32_t begin,
                             std::int32_t end, std::uint32_t*);

    template <int Bits>
    static void indexedRow(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                           std::int32_t end, std::uint32_t* out);
    static void maskedRow16(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                            std::int32_t end, std::uint32_t* out);
    static void maskedRow32(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                            std::int32_t end, std::uint32_t* out);
    static void plainRow24(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                           std::int32_t end, std::uint32_t* out);
    static void plainRow32(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                           std::int32_t end, std::uint32_t* out);

    std::uint32_t maskedToArgb(std::uint32_t stored) const;

    std::int32_t width_ = 0;
    Routine routine_ = nullptr;
    // Every index a stored pixel can hold has an entry, so no index reads past the table.
    std::array<std::uint32_t, 256> palette_{};
    ChannelLayout channels_;
};

}  // namespace recolor
