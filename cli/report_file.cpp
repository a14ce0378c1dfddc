#include "cli/report_file.h"

#include <cerrno>
#include <cstdint>
#include <span>
#include <streambuf>

#include "cli/options.h"
#include "files/file_lock.h"

namespace recolor::cli {
namespace {

// Hands every write straight to the file: a report line, written whole at once, is then one
// write of the system's, and on disk when the batch has flushed it.
class FileWriteBuffer final : public std::streambuf {
  public:
    explicit FileWriteBuffer(const FileHandle& file) : file_(file) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes),
                                                 static_cast<std::size_t>(count));
        return writeAll(file_, span) ? count : 0;
    }

  private:
    const FileHandle& file_;
};

// What open() leaves for start() to make: no file, or no folder for it, yet. Windows says
// ENOTDIR for the folder.
bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

struct ReportFile::State {
    std::string path;
    LockedFile file;
    FileWriteBuffer buffer{file.file};
    std::ostream stream{&buffer};
};

ReportFile::ReportFile() = default;
ReportFile::ReportFile(ReportFile&&) noexcept = default;
ReportFile& ReportFile::operator=(ReportFile&&) noexcept = default;
ReportFile::~ReportFile() = default;

ReportFile ReportFile::open(const std::string& path) {
    ReportFile report;
    if (path.empty()) return report;
    report.state_ = std::make_unique<State>();
    report.state_->path = path;
    report.state_->file = openLockedToWrite(path, false);
    if (report.state_->file.heldElsewhere) throw UsageError(heldElsewhereMessage(path), {path});
    return report;
}

std::string ReportFile::heldElsewhereMessage(const std::string& path) {
    return "the report " + path +
           " is being written by another process; give each run its own, such as --report "
           "report-{shard}.jsonl";
}

bool ReportFile::wanted() const { return state_ != nullptr; }

std::ostream* ReportFile::start(bool outputsWritten) {
    if (!state_) return nullptr;
    LockedFile& file = state_->file;
    if (isMissing(file.error)) {
        if (!outputsWritten) {
            file.error = 0;
            return nullptr;
        }
        file = openLockedToWrite(state_->path, true);
    }
    if (!file.file.valid()) return nullptr;
    file.error = emptyFile(file.file);
    return file.error == 0 ? &state_->stream : nullptr;
}

int ReportFile::error() const { return state_ ? state_->file.error : 0; }

bool ReportFile::heldElsewhere() const { return state_ && state_->file.heldElsewhere; }

}  // namespace recolor::cli
