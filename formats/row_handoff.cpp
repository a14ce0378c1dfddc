#include "formats/row_handoff.h"

#include "formats/icc_profile.h"

namespace recolor {

void ReadingProgress::goOn() const {
    const std::lock_guard lock(mutex_);
    if (givenUp_) throw HandoffStopped();
}

void ReadingProgress::rowsReady(std::uint32_t rows) {
    const std::lock_guard lock(mutex_);
    ready_ = rows;
    changed_.notify_all();
}

void ReadingProgress::end(const std::exception_ptr& failure) {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    failed_ = failure != nullptr;
    changed_.notify_all();
}

bool ReadingProgress::waitForBegin() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return begun_ || ended_; });
    return begun_;
}

void ReadingProgress::waitForRows(std::uint32_t end) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_ >= end || ended_; });
    if (ready_ < end) throw HandoffStopped();
}

void ReadingProgress::waitForEnd() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
    if (failed_) throw HandoffStopped();
}

void ReadingProgress::giveUp() {
    const std::lock_guard lock(mutex_);
    givenUp_ = true;
    changed_.notify_all();
}

void RowHandoff::begin(PictureFile& file) {
    progress_.begin([&] {
        picture_ = &file.picture;
        head_.format = file.format;
        head_.metadata = file.metadata;
        // What readPicture() will do to the whole file's.
        keepOnlyRgbProfile(head_.metadata);
        head_.lossless = file.lossless;
        // Whether the rows hold opacity is known only once all of them are read.
        inOrder_ = file.picture.format().fourthByte() != FourthByte::Alpha;
        if (inOrder_) {
            // The pointers stay valid as the file is moved out of its reader: the store moves
            // with it. A picture of the formats that take part is never expanded into
            // `scratch`.
            Picture scratch;
            rows_ = encoderRows(file, scratch);
            rows_.arriving = this;
        }
    });
}

void RowHandoff::passOn(PictureFile& file, const std::function<void()>& readRows) {
    begin(file);
    try {
        readRows();
    } catch (...) {
        kept_ = std::move(file.picture);
        throw;
    }
}

void RowHandoff::rowsRead(std::uint32_t rows) {
    progress_.goOn();
    if (picture_ == nullptr || rows <= converted_) return;
    const auto height = static_cast<std::uint32_t>(picture_->height());
    // Rows from the top [converted_, rows) as stored.
    const std::size_t first =
        picture_->rowOrder() == RowOrder::TopDown ? converted_ : height - rows;
    arrived_(*picture_, first, rows - converted_);
    converted_ = rows;
    progress_.rowsReady(rows);
}

void RowHandoff::end(const std::exception_ptr& failure) {
    picture_ = nullptr;
    progress_.end(failure);
}

EncoderRows RowHandoff::rows() const { return rows_; }

}  // namespace recolor
