#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/shard.h"
#include "convert/filter_settings.h"
#include "formats/picture_file.h"

namespace recolor::cli {

// A command line that does not say what to do: exit status 2 with the usage text.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // With the names the message holds that the arguments do not, such as an output that a
    // batch makes, so that a terminal can be shown them quoted.
    UsageError(const std::string& message, std::vector<std::string> names)
        : std::runtime_error(message), names_(std::move(names)) {}
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
};

// The three comma-separated parts of an R,G,B option, as typed.
struct ChannelTexts {
    std::string red, green, blue;
};

// Ordered by size rather than by theme, which keeps the padding down.
struct Options {
    enum class Mode { Single, Batch, Help, Version };
    std::vector<std::string> inputs;
    // The window's field texts at start.
    ChannelTexts multiply{"255", "0", "0"};
    ChannelTexts overlay{"0", "255", "255"};
    std::string transparency = "50";
    // '1' for a multiply pass, '2' for an additive pass, applied left to right.
    std::string steps;
    std::string output;     // Single
    std::string outputDir;  // Batch
    // A file naming further inputs, after those on the command line; "-" for standard input.
    std::string filesFrom;
    // A JSON Lines file with one line for each input of a batch, "{shard}" already replaced.
    std::string report;
    std::optional<Shard> shard;
    Mode mode = Mode::Single;
    // Files converted at once in a batch; 0 for one per processor the process may run on.
    unsigned jobs = 0;
    // How files are written; see output_format.h.
    std::optional<PictureFormat> format;
    std::optional<int> quality;
    bool lossless = false;
    // The most pixels a picture may have, judged from its header; 0 for the store limit alone.
    std::uint64_t maxPixels = 0;
    // Which of the three settings were given, so that one no step uses is refused.
    bool multiplyGiven = false;
    bool overlayGiven = false;
    bool transparencyGiven = false;
    bool nulSeparated = false;  // the --files-from names end in NUL bytes, not line breaks
    // Leave an input whose output exists and is not older than the input.
    bool skipExisting = false;
    bool quiet = false;    // no progress line, even on a terminal
    bool inPlace = false;  // a batch whose every input is its own output
};

// The number that `text` writes in decimal digits and nothing else, no sign, no space, and at
// most `maxDigits` of them (up to 19, which 64 bits hold); none for anything else.
std::optional<std::uint64_t> decimalNumber(std::string_view text, std::size_t maxDigits);

// The most files a batch converts at once, whatever --jobs asks for.
inline constexpr unsigned kMaxJobs = 256;

// What an option's value is, for the bash completion to offer: nothing, a file, a folder, one
// of the row's words, or something typed (a number, R,G,B).
enum class ValueKind { None, File, Folder, Words, Typed };

struct OptionParse;

// One option of the command line: the table that the parse, --help, and the checks of the
// manual page and the bash completion all read.
struct OptionRow {
    std::string_view name;       // "--null"
    std::string_view shortName;  // "-0", or empty
    std::string_view value;      // what the help calls the value ("R,G,B"); empty for none
    ValueKind kind;
    std::string_view words;  // the values offered, for ValueKind::Words
    // The help's lines after the name column, each ending in a line break; the second for a
    // build with the BMP codec alone, where it says otherwise.
    std::string_view help;
    std::string_view bmpOnlyHelp;
    void (*apply)(OptionParse& parse, const std::string& value);
};

// Every option, in the order the help lists them.
std::span<const OptionRow> optionTable();

// Reads the arguments after the program name, and the variables --shard names from
// `environment`. Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments,
                     const Environment& environment = processEnvironment);

// Leaves in `options.inputs` only those of its shard, in their order. Collisions are checked
// over the whole list first, so that every shard refuses the same list.
void keepOwnShard(Options& options);

// The option texts as the window's seven fields, so that the very same settings read applies.
SettingsFieldTexts fieldTexts(const Options& options);

// The short usage for a usage error, and the full text for --help.
std::string usageText();
std::string helpText();

}  // namespace recolor::cli
