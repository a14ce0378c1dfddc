#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "formats/coded_rows.h"
#include "formats/picture_file.h"

namespace recolor {

// Thrown to whoever waits on a RowHandoff once the reading has stopped short of what they
// wait for, or to the reader once the writer has given up; the other side's own failure is the
// one to report.
class HandoffStopped : public std::runtime_error {
  public:
    HandoffStopped() : std::runtime_error("the other side of the handoff stopped") {}
};

// How far a reading on one thread has come, for a writer on another to wait on, and whether
// the writer has given up: what the handoffs of whole pictures and of bands share.
class ReadingProgress {
  public:
    // The reader's side; each throws HandoffStopped once the writer has given up. begin():
    // the picture has begun, what `publish` sets (under the lock) made known first.
    template <typename Publish>
    void begin(Publish publish) {
        const std::lock_guard lock(mutex_);
        if (givenUp_) throw HandoffStopped();
        publish();
        begun_ = true;
        changed_.notify_all();
    }
    void goOn() const;
    // Rows from the top [0, rows) may be read.
    void rowsReady(std::uint32_t rows);
    // Waits until `ready` holds (under the lock).
    template <typename Ready>
    void waitUnlessGivenUp(Ready ready) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return givenUp_ || ready(); });
        if (givenUp_) throw HandoffStopped();
    }
    // The reader has returned, or failed with `failure`.
    void end(const std::exception_ptr& failure);

    // The writer's side. waitForBegin() returns whether the picture began before the reading
    // ended; waitForRows() throws HandoffStopped when the reading ends first, waitForEnd() when
    // it failed. update() runs `change` under the lock and wakes the reader if it says so.
    bool waitForBegin() const;
    void waitForRows(std::uint32_t end) const;
    void waitForEnd() const;
    void giveUp();
    template <typename Change>
    void update(Change change) const {
        const std::lock_guard lock(mutex_);
        if (change()) changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool begun_ = false;
    bool ended_ = false;
    bool failed_ = false;
    bool givenUp_ = false;
    std::uint32_t ready_ = 0;  // rows from the top the writer may read
};

// How many rows a reader decodes before it passes them on, and a writer waits for at once: few
// waits on either side, and the writer never far behind.
inline constexpr std::uint32_t kRowsPassedOnAtOnce = 16;

// A picture passed from its reader on one thread to its writer on another while the reader is
// still filling it from the top down, so that writing overlaps reading. A reader of a format
// that fills rows in order takes part by calling passOn() and rowsRead(); any other reader never
// calls them, and the writer then waits for the whole picture.
class RowHandoff final : public RowGate {
  public:
    // Called on the reader's thread with the stored rows [first, first + count) as soon as
    // they are whole and before the writer sees them: to convert them in place.
    using RowsArrived = std::function<void(Picture&, std::size_t first, std::size_t count)>;
    explicit RowHandoff(RowsArrived arrived) : arrived_(std::move(arrived)) {}

    // The reader's side, on its thread. passOn(): the picture is made, zero-filled, and what
    // the file holds before its rows is in `file`, of which the writer gets a copy but for the
    // picture; then `readRows` fills the rows, calling rowsRead() as rows from the top
    // [0, rows) are whole. If it fails, the picture, whose rows the writer may still be
    // reading, stays with the handoff rather than being freed as the failure unwinds. Both
    // throw HandoffStopped once the writer has given up. end(): the reader has returned, or
    // failed with `failure`.
    void passOn(PictureFile& file, const std::function<void()>& readRows);
    void rowsRead(std::uint32_t rows);
    void end(const std::exception_ptr& failure);

    // The writer's side. Waits for passOn() or end(), and returns whether the picture was
    // passed on: then the reader converts every row it reads.
    bool waitForBegin() { return progress_.waitForBegin(); }
    // Whether the begun picture may be written as its rows arrive: not one with opacity, which
    // an encoder writes as such only if some pixel is not opaque.
    bool rowsInOrder() const { return inOrder_; }
    // What passOn() was given, the picture left empty; with passOn() only.
    const PictureFile& head() const { return head_; }
    // With rowsInOrder(), the picture's rows, which the writer reads only as far as
    // waitForRows() has waited for.
    EncoderRows rows() const;
    // Throws HandoffStopped when the reading ends first.
    void waitForRows(std::uint32_t end) const override { progress_.waitForRows(end); }
    // Waits for end(), and throws HandoffStopped if the reading failed.
    void waitForEnd() const { progress_.waitForEnd(); }
    // Tells the reader to give up at its next row.
    void giveUp() { progress_.giveUp(); }

  private:
    void begin(PictureFile& file);

    RowsArrived arrived_;
    ReadingProgress progress_;
    bool inOrder_ = false;
    PictureFile head_;
    EncoderRows rows_;
    // The reader's picture and how far it is converted, touched on the reader's thread only.
    Picture* picture_ = nullptr;
    std::uint32_t converted_ = 0;
    Picture kept_;
};

}  // namespace recolor
