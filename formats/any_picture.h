#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "files/byte_stream.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"
#include "formats/row_stream.h"

namespace recolor {

// The formats a front end reads: the window BMP only, recolor-cli every one.
class FormatSet {
  public:
    FormatSet(std::initializer_list<PictureFormat> formats) {
        for (const PictureFormat format : formats) bits_ |= bitOf(format);
    }
    // Every format with a row, and a file of a format recolor knows but does not read is
    // refused by that format's name.
    static FormatSet all();

    bool contains(PictureFormat format) const { return (bits_ & bitOf(format)) != 0; }
    bool namesUnreadable() const { return namesUnreadable_; }

  private:
    static unsigned bitOf(PictureFormat format) { return 1u << static_cast<unsigned>(format); }
    unsigned bits_ = 0;
    bool namesUnreadable_ = false;
};

// What recolor-cli refuses from a file's header, before anything is decoded: more pixels than
// --max-pixels, and with `fitOutput` a picture wider or taller than the format it is to be
// written in holds (JPEG 65500). That format is `writtenAs`, or with none the file's own.
struct ReadLimits {
    std::uint64_t mostPixels = 0;  // 0 for the pixel store limit alone
    bool fitOutput = false;
    std::optional<PictureFormat> writtenAs;
    // Beyond this many pixels (0: never) readPicture() refuses a picture of a format that
    // streamPicture() reads with PictureBetterStreamed, from its header.
    std::uint64_t mostHeldPixels = 0;
};

// Reads a picture, its format recognised by its first bytes. A file of a format in `accepted`
// goes through that format's reader. With `accepted.namesUnreadable()`, a file of a format
// recolor does not read ("GIF") is refused by name; every other file goes through the BMP
// reader, whose messages say what is wrong with it exactly as the window says it. Throws
// PictureFileError with the user's message.
// With a handoff, a reader that can passes the picture on to it as its rows arrive.
PictureFile readPicture(ByteSource& source, const FormatSet& accepted,
                        const ReadLimits& limits = {}, RowHandoff* handoff = nullptr);

// Reads a picture as readPicture() does, but a band of rows at a time into `target`, never
// holding it whole, and returns the file's metadata as readPicture() would leave it. The store
// limit does not apply; `limits` do. A file of a format without a row-streaming decoder, one
// whose rows do not come in order, and a source of unknown length are refused with
// RowsOutOfOrder before any row is read (readPicture() then says what is wrong, if anything).
// The file returned holds no picture.
PictureFile streamPicture(ByteSource& source, const ReadLimits& limits, RowTarget& target);

// Writes the picture in the settings' format, with what that format holds of the metadata. A
// picture read from BMP and written as BMP comes out exactly as the window writes it; the
// empty picture writes nothing. Throws PictureFileError; the sink's failures pass through.
void writePicture(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);

// The two above on the file at `path` (UTF-8), opened as readFromFile() opens it and saved
// through the safe save of writeToFile(), which leaves the earlier file as it was on failure;
// savePicture returns the bytes saved.
PictureFile loadPicture(const std::string& path, const FormatSet& accepted,
                        const ReadLimits& limits = {});
std::uint64_t savePicture(const PictureFile& file, const EncodeSettings& settings,
                          const std::string& path);

}  // namespace recolor
