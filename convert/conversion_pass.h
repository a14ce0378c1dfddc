#pragma once

#include <cstddef>
#include <memory>

#include "convert/channel_rules.h"
#include "picture/picture.h"

namespace recolor {

// The colour value a pixel of colour `c` becomes: the three table results packed with spill.
inline ColourValue convertColour(const ChannelTables& tables, Rgb c) {
    return packChannels(tables.red[c.red], tables.green[c.green], tables.blue[c.blue]);
}

// Rewrites every pixel of the picture with its converted colour, as writing
// convertColour(tables, pixel(x, y)) through setPixel would, in one sweep. Keeps the
// picture's size and format. `spare` is what Picture::beginRewrite takes: a store whose pages
// are already in memory, written into when the picture's own store is shared.
void convertPicture(Picture& picture, const ChannelTables& tables,
                    std::shared_ptr<PixelStore> spare = nullptr);

// Converts the stored rows [first, first + count) in place, as convertPicture() converts them:
// a picture converted part by part, each row once, ends as convertPicture() leaves it.
void convertStoredRows(Picture& picture, const ChannelTables& tables, std::size_t first,
                       std::size_t count);

}  // namespace recolor
