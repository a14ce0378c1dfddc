#include "cli/file_arguments.h"

#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/output_format.h"
#include "files/file_io.h"
#include "files/file_status.h"
#include "files/folder_listing.h"
#include "files/memory_stream.h"
#include "files/paths.h"
#include "files/temporary_files.h"
#include "files/terminal.h"
#include "formats/any_picture.h"
#include "picture/errors.h"

namespace recolor::cli {

PictureFile loadArgument(const std::string& input, const ReadLimits& limits) {
    if (input != kStandardStream) return loadPicture(input, FormatSet::all(), limits);
    FileByteSource source = FileByteSource::standardInput(input);
    PictureFile file = readPicture(source, FormatSet::all(), limits);
    // Only an empty stream reads as the empty picture. An empty file is the window's empty
    // picture, but a producer that died before writing anything must not leave an empty
    // OUTPUT in place of the old one.
    if (file.picture.empty()) throw PictureFileError(kReadErrorMessage);
    return file;
}

std::uint64_t saveArgument(const PictureFile& file, const EncodeSettings& settings,
                           const std::string& output) {
    // The empty picture is the empty file, which only BMP takes for a picture; anything else
    // would be a file no reader of that format opens.
    if (file.picture.empty() && settings.format != PictureFormat::Bmp) {
        throw PictureFileError(kWriteErrorMessage);
    }
    if (output != kStandardStream) return savePicture(file, settings, output);
    // Encoders hand their bytes on as they go; a failure part-way must not leave the reader
    // of standard output half a file, so the whole file is made before any of it is written.
    MemoryByteSink whole;
    writePicture(file, settings, whole);
    StandardOutputSink sink;
    sink.write(whole.bytes());
    return 0;
}

namespace {

// The file a path names, links followed; none when there is none yet (or it cannot be seen,
// which the load or save then reports).
std::optional<FileIdentity> identityOf(const std::string& path) {
    const auto status = statusOf(path);
    if (!status) return std::nullopt;
    return status->identity;
}

// A name as a file system that ignores case might match it; nothing for a name with bytes
// beyond ASCII or a "~" (a short alias of a long name), which could match under rules not
// followed here.
std::optional<std::string> foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '~') return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// What the output folder holds, read once, so that an output not there yet costs no look of
// its own: a batch into a new or empty folder then checks its outputs without a call per file.
class OutputFolderNames {
  public:
    explicit OutputFolderNames(const std::string& folder) {
        const FolderListing listing = listFolder(folder, [this](std::string_view name) {
            if (auto folded = foldedName(name)) {
                names_.insert(std::move(*folded));
            } else {
                unusual_ = true;
            }
        });
        // A folder not made yet holds nothing; any other failure leaves every output to a
        // look of its own.
        known_ = listing != FolderListing::Failed;
    }

    // False only where the folder surely has no file of that name.
    bool mayHold(const std::string& output) const {
        if (!known_ || unusual_) return true;
        const auto folded = foldedName(fileNameOf(output));
        return !folded || names_.contains(*folded);
    }

  private:
    std::unordered_set<std::string> names_;
    bool known_ = false;
    bool unusual_ = false;  // a name foldedName() cannot vouch for
};

// Keeps indices into the lists rather than copies of the names, so that a list of a
// hundred thousand files costs little beyond the names themselves.
void checkBatch(const Options& options) {
    const std::vector<std::string>& inputs = options.inputs;
    for (const std::string& input : inputs) {
        if (input == kStandardStream) {
            throw UsageError(std::string("standard input (-) cannot be read with ") +
                             (options.inPlace ? "--in-place" : "--output-dir"));
        }
    }
    // The inputs' files are looked up only when something needs them: with --in-place, or
    // once an output exists that might be one of them.
    std::map<FileIdentity, std::size_t> inputFiles;
    bool inputsKnown = false;
    const auto knowInputs = [&] {
        if (std::exchange(inputsKnown, true)) return;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const auto identity = identityOf(inputs[i]);
            if (!identity) continue;
            const auto [earlier, added] = inputFiles.emplace(*identity, i);
            // Written over itself twice, the second write would convert the first one's result.
            if (!added && options.inPlace) {
                throw UsageError(inputs[earlier->second] + " and " + inputs[i] +
                                 " are the same file, which --in-place would convert twice");
            }
        }
    };
    if (options.inPlace) {
        knowInputs();
        return;
    }
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (const std::string& input : inputs) outputs.push_back(batchOutputFor(options, input));
    const OutputFolderNames present(options.outputDir);
    std::unordered_map<std::string_view, std::size_t> inputByOutput;
    inputByOutput.reserve(inputs.size());
    std::map<FileIdentity, std::size_t> inputByOutputFile;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& output = outputs[i];
        if (const auto [earlier, added] = inputByOutput.emplace(output, i); !added) {
            throw UsageError(inputs[earlier->second] + " and " + inputs[i] +
                                 " would both be written to " + output,
                             {output});
        }
        if (!present.mayHold(output)) continue;
        const auto identity = identityOf(output);
        if (!identity) continue;
        knowInputs();
        if (const auto same = inputFiles.find(*identity); same != inputFiles.end()) {
            throw UsageError(
                "writing " + output + " would replace the input " + inputs[same->second], {output});
        }
        if (const auto [earlier, added] = inputByOutputFile.emplace(*identity, i); !added) {
            throw UsageError(inputs[earlier->second] + " and " + inputs[i] +
                                 " would both be written to " + output,
                             {output});
        }
    }
}

}  // namespace

std::string batchOutputFor(const Options& options, const std::string& input) {
    if (options.inPlace) return input;
    return joinedPath(options.outputDir, outputFileName(options, fileNameOf(input)));
}

void removeLeftoverTemporaries(const Options& options) {
    // Each folder listed once: in place, the outputs are beside inputs anywhere.
    std::map<std::string, std::vector<std::string>> namesByFolder;
    for (const std::string& input : options.inputs) {
        const std::string output = batchOutputFor(options, input);
        if (output == kStandardStream) continue;
        namesByFolder[folderOf(output)].push_back(fileNameOf(output));
    }
    for (const auto& [folder, names] : namesByFolder) {
        recolor::removeLeftoverTemporaries(folder, names);
    }
}

void checkOutputs(const Options& options) {
    if (options.mode == Options::Mode::Batch) checkBatch(options);
    if (options.mode == Options::Mode::Single && options.output == kStandardStream &&
        isTerminal(StandardStream::Output)) {
        throw UsageError("a picture is not written to a terminal; redirect standard output");
    }
}

}  // namespace recolor::cli
