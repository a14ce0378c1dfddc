#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/coded_rows.h"
#include "formats/metadata.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"
#include "picture/picture.h"

namespace recolor {

// Thrown by a row-streaming decoder (the format table's streamRows) for a file whose rows it
// cannot give from the top down, one after the other (an interlaced PNG, a progressive JPEG),
// before it has read any of them: the caller reads the file whole instead.
class RowsOutOfOrder : public std::runtime_error {
  public:
    RowsOutOfOrder() : std::runtime_error("the file's rows do not come in order") {}
};

// What a row-streaming decoder knows once it has read the header: the picture's size, whether
// its rows carry opacity (BGRA) or not (BGR), and what the file holds before its rows.
struct RowsHead {
    PictureFormat format = PictureFormat::Bmp;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;
    PictureMetadata before;
    // A BMP file's header fields, where its rows as streamed are written back with them.
    std::shared_ptr<const BmpDetails> bmp;
};

// What a decoder that reads rows from the top down fills in place of a whole picture, a band
// of rows at a time.
class RowTarget {
  public:
    // Once the header is read and judged by the size limits. May throw to refuse the picture
    // before any row is read.
    virtual void begin(const RowsHead& head) = 0;
    // The most rows a decoder asks for at once; it asks for bands that start at multiples of it.
    virtual std::uint32_t bandRows() const = 0;
    // Where the rows [first, end) from the top go; waits until whatever they replace has been
    // written.
    virtual RowsFromTop rowsToFill(std::uint32_t first, std::uint32_t end) = 0;
    // Rows from the top [0, end) are whole.
    virtual void rowsFilled(std::uint32_t end) = 0;

  protected:
    ~RowTarget() = default;
};

// How many rows a band holds for rows of `rowBytes` bytes: bands of a few megabytes at most,
// whatever the width, and few enough waits on either side.
std::uint32_t bandRowsFor(std::uint64_t rowBytes);

// A streamed picture's rows, passed from the decoder on one thread to the encoder on another
// through a ring of a few bands: the decoder waits when the ring is full of rows not yet
// written, the encoder when it has caught up with the decoder. Each band is converted as soon
// as it is whole, before the encoder sees it. Memory is the ring's whatever the picture's size.
class BandedRows final : public RowTarget, public RowGate {
  public:
    // Thrown by rowsFilled() when watching for opacity, at the first band with a pixel that is
    // not opaque: the encoder, told that every pixel is, never sees it.
    struct OpacityTurnedUp {};

    // Called on the reader's thread with the ring's stored rows [first, first + count), top
    // down, as soon as they are whole: to convert them in place.
    using BandArrived = std::function<void(Picture& ring, std::size_t first, std::size_t count)>;
    // `bandRows`, when not 0, is the rows a band holds whatever the width. With
    // `watchOpacity`, rows with opacity are expected to be all opaque.
    explicit BandedRows(BandArrived arrived, std::uint32_t bandRows = 0, bool watchOpacity = false)
        : arrived_(std::move(arrived)), fixedBandRows_(bandRows), watchOpacity_(watchOpacity) {}

    // The reader's side, on its thread. Each throws HandoffStopped once the writer has given up.
    void begin(const RowsHead& head) override;
    std::uint32_t bandRows() const override { return bandRows_; }
    RowsFromTop rowsToFill(std::uint32_t first, std::uint32_t end) override;
    void rowsFilled(std::uint32_t end) override;
    // The reader has returned, or failed with `failure`.
    void end(const std::exception_ptr& failure) { progress_.end(failure); }

    // The writer's side. Waits for begin() or end(), and returns whether the picture began.
    bool waitForBegin() const { return progress_.waitForBegin(); }
    // As begun, but for a colour profile of anything but RGB, which readPicture() drops too.
    const RowsHead& head() const { return head_; }
    // The rows for an encoder, which reads them only as far as waitForRows() has waited for
    // and only until it releases them; with `translucent`, written with their opacity.
    EncoderRows rows(bool translucent) const;
    void waitForRows(std::uint32_t end) const override { progress_.waitForRows(end); }
    void releaseRows(std::uint32_t end) const override;
    // Waits for end(), and throws HandoffStopped if the reading failed.
    void waitForEnd() const { progress_.waitForEnd(); }
    // Tells the reader to give up at its next band.
    void giveUp() { progress_.giveUp(); }

  private:
    // Whether any pixel of the ring's rows [place, place + count) is not opaque.
    bool anyTranslucent(std::uint32_t place, std::uint32_t count) const;

    BandArrived arrived_;
    std::uint32_t fixedBandRows_;
    bool watchOpacity_;
    ReadingProgress progress_;
    // Rows from the top the writer is done with, under the progress's lock.
    mutable std::uint32_t released_ = 0;
    RowsHead head_;
    std::uint32_t bandRows_ = 1;
    std::uint32_t ringRows_ = 1;
    Picture ring_;
    std::uint8_t* ringTop_ = nullptr;
    // How far the rows are converted, touched on the reader's thread only.
    std::uint32_t converted_ = 0;
};

// Reads no more of a file than its header: begin() stops the decoder with HeadRead, or with
// RowsOutOfOrder for a head that `wanted` turns down.
class HeadProbe final : public RowTarget {
  public:
    struct HeadRead {};
    explicit HeadProbe(std::function<bool(const RowsHead&)> wanted) : wanted_(std::move(wanted)) {}

    void begin(const RowsHead& head) override;
    std::uint32_t bandRows() const override { return 1; }
    RowsFromTop rowsToFill(std::uint32_t first, std::uint32_t end) override;
    void rowsFilled(std::uint32_t end) override;

    // The header as read, its metadata aside.
    const RowsHead& head() const { return head_; }

  private:
    std::function<bool(const RowsHead&)> wanted_;
    RowsHead head_;
};

}  // namespace recolor
