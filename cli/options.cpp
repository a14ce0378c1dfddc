/*
 * Turns the command line into Options and builds the usage and help texts from the same table of
 * option rows, so that what is parsed and what the help lists come from one place. parseOptions
 * reads options until the first argument that does not look like one, looking each up in
 * kOptionRows and letting the row's lambda store its value through OptionParse. It then collects
 * the files and runs the cross-option checks. placeFiles decides between single and batch mode,
 * and the shard and --report name are settled only after that. keepOwnShard is separate because it
 * must run once the names of a --files-from list have been appended to the inputs, as main does.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "text/utf8.h"

namespace recolor::cli {
namespace {

// Only counts and splits at commas, without trimming or checking numbers: "255,0,0" gives three
// texts, while "1,2" or "1,,2,3" give two or four parts and are refused. An empty value is one
// empty part, so it is refused as well.
ChannelTexts channelTexts(const std::string& option, const std::string& value) {
    // Starting with one empty part keeps back() valid from the first character on, and makes a
    // value with no comma a single part.
    std::vector<std::string> parts(1);
    for (const char c : value) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 3) throw UsageError(option + " takes three values R,G,B: " + value);
    return {parts[0], parts[1], parts[2]};
}

// Any length and any order of the two digits passes, so "121" is taken. An empty value also
// passes, and refuseUnusedSettings then treats it exactly as if no --steps had been given.
std::string checkedSteps(const std::string& steps) {
    for (const char c : steps) {
        if (c != '1' && c != '2') {
            throw UsageError("--steps takes only the digits 1 and 2: " + steps);
        }
    }
    return steps;
}

unsigned checkedJobs(const std::string& value) {
    // A non-number, or one of more than four digits, comes back as none and becomes 0, which falls
    // below 1. All of these get the same message; the cast cannot lose anything, as four digits
    // stay under 10000.
    const unsigned jobs = static_cast<unsigned>(decimalNumber(value, 4).value_or(0));
    if (jobs < 1 || jobs > kMaxJobs) {
        throw UsageError("--jobs takes a number from 1 to " + std::to_string(kMaxJobs) + ": " +
                         value);
    }
    return jobs;
}

PictureFormat checkedFormat(const std::string& name) {
    // "jpg" is what most people call it, and what the files are named; "tif" likewise.
    std::string_view named = name;
    if (name == "jpg") named = "jpeg";
    if (name == "tif") named = "tiff";
    // The unbuilt check comes first, so that a name the full build writes gets the build message
    // rather than the list of writable names.
    const auto format = formatNamed(named);
    // A format of the full build that this one has no codec for is named as such, so that a
    // script written for the other build learns why rather than what to type.
    if (format && !isBuilt(formatRow(*format))) {
        throw UsageError("--format " + name + ": " + std::string(formatRow(*format).title) +
                         kBmpOnlyBuildSuffix);
    }
    // An unknown name and a format with no writer (one that is read only) share this message.
    if (!format || formatRow(*format).write == nullptr) {
        throw UsageError("--format takes " + writableFormatNames() +
                         " (jpg for jpeg, tif for tiff): " + name);
    }
    return *format;
}

int checkedQuality(const std::string& text) {
    // Nine digits allow numbers up to 999999999. A longer text, or one that is not a number,
    // becomes 0 and is refused along with 0 and 101.
    const std::uint64_t quality = decimalNumber(text, 9).value_or(0);
    if (quality < 1 || quality > 100) throw UsageError("--quality takes 1 to 100: " + text);
    return static_cast<int>(quality);
}

std::uint64_t checkedMaxPixels(const std::string& text) {
    // More pixels than eighteen digits count no store holds.
    const std::uint64_t pixels = decimalNumber(text, 18).value_or(0);
    if (pixels < 1) throw UsageError("--max-pixels takes a positive number: " + text);
    return pixels;
}

bool looksLikeOption(const std::string& argument) {
    // A lone "-" is not an option but the standard stream, so it ends the options and is kept as a
    // file.
    return argument.size() > 1 && argument[0] == '-';
}

// Cursor over the arguments that hands out an option's value, given as "--name=value" or as
// the next argument.
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool atEnd() const { return next_ == arguments_.size(); }
    const std::string& peek() const { return arguments_[next_]; }

    // The option's name, without any "=value" part.
    std::string takeOption() {
        const std::string& argument = arguments_[next_++];
        // Splits at the first '=': "--format=png" gives "--format" with the value "png", and
        // "--format=" gives an empty value, which takeValue hands on as such.
        const auto equals = argument.find('=');
        if (equals == std::string::npos) {
            // Cleared so that an inline value left from the previous argument cannot be taken for
            // this one.
            inlineValue_.reset();
            return argument;
        }
        inlineValue_ = argument.substr(equals + 1);
        return argument.substr(0, equals);
    }

    std::string takeValue(const std::string& option) {
        // The inline value is consumed here, so a later option sees none unless it gives its own.
        if (inlineValue_) return *std::exchange(inlineValue_, std::nullopt);
        if (atEnd()) throw UsageError(option + " needs a value");
        // The next argument is taken whatever it looks like, so "--output-dir -x" writes into a
        // folder named "-x".
        return arguments_[next_++];
    }

    void refuseValue(const std::string& option) const {
        if (inlineValue_) throw UsageError(option + " takes no value");
    }

    std::string takePositional() { return arguments_[next_++]; }

  private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
    std::optional<std::string> inlineValue_;
};

// The conflict checks come before the mode is chosen, so a mistaken pair is named even when the
// files would also be wrong.
void placeFiles(Options& options, std::vector<std::string> files, bool shardGiven) {
    if (options.nulSeparated && options.filesFrom.empty()) {
        throw UsageError("--null describes the list of --files-from, which is not given");
    }
    if (options.inPlace && !options.outputDir.empty()) {
        throw UsageError("--in-place writes every INPUT over itself; it takes no --output-dir");
    }
    if (options.inPlace && options.skipExisting) {
        // Every file is its own output, never older than itself: all would be skipped.
        throw UsageError("--in-place and --skip-existing together would skip every file");
    }
    if (options.inPlace && options.format) {
        throw UsageError("--in-place keeps each file's format; it takes no --format");
    }
    // An empty outputDir means none was given; the row for --output-dir refuses an empty value, so
    // it cannot be set empty on purpose.
    const bool batch = options.inPlace || !options.outputDir.empty();
    if (!batch) {
        if (!options.filesFrom.empty())
            throw UsageError("--files-from needs --output-dir or --in-place");
        if (!options.report.empty()) {
            throw UsageError("--report describes a batch, which needs --output-dir or --in-place");
        }
        if (shardGiven) {
            throw UsageError("--shard divides a batch, which needs --output-dir or --in-place");
        }
    }
    if (batch) {
        // A batch may have no positional files when the list supplies them. Those names are only
        // appended later, in main.
        if (files.empty() && options.filesFrom.empty()) {
            throw UsageError(std::string(options.inPlace ? "--in-place" : "--output-dir") +
                             " needs at least one INPUT or --files-from");
        }
        options.mode = Options::Mode::Batch;
        options.inputs = std::move(files);
        return;
    }
    // Without a batch exactly two files are needed: one file, or three such as "a b c", is
    // refused.
    if (files.size() != 2) throw UsageError("expected INPUT and OUTPUT");
    options.mode = Options::Mode::Single;
    options.inputs = {files[0]};
    options.output = files[1];
}

// A setting that no step uses would be ignored without a word; the user most likely forgot
// --steps.
void refuseUnusedSettings(const Options& options) {
    // When steps are given every setting has a use, so there is nothing to refuse.
    if (!options.steps.empty()) return;
    const struct {
        bool given;
        const char* option;
        const char* use;
    } settings[] = {
        {options.multiplyGiven, "--multiply", "step 1 multiplies by it"},
        {options.overlayGiven, "--overlay", "step 2 overlays it"},
        {options.transparencyGiven, "--transparency", "step 2 overlays with it"},
    };
    for (const auto& setting : settings) {
        if (setting.given) {
            throw UsageError(std::string(setting.option) + " does nothing without --steps (" +
                             setting.use + ")");
        }
    }
}

// An OUTPUT extension that names no format would quietly get the input's format, which is
// seldom what "out.tiff" or a typo meant; one that names a format recolor only reads cannot be
// written at all. Without an extension the input's format is kept.
void refuseUnknownExtension(const Options& options) {
    // Nothing to check for a batch, an explicit --format (which wins over the extension), standard
    // output, or an OUTPUT without an extension.
    if (options.mode != Options::Mode::Single || options.format || options.output == "-" ||
        !hasExtension(options.output)) {
        return;
    }
    const std::optional<PictureFormat> named = formatOfExtension(options.output);
    if (named && formatRow(*named).write != nullptr) return;
    // Gathers both extensions of every row that has a writer, skipping empty ones, for the
    // messages below. It is only built once the extension is already known to be refused.
    std::string known;
    for (const FormatRow& row : formatTable()) {
        if (row.write == nullptr) continue;
        for (const std::string_view extension : {row.extension, row.otherExtension}) {
            if (extension.empty()) continue;
            if (!known.empty()) known += ", ";
            known += extension;
        }
    }
    if (named && !isBuilt(formatRow(*named))) {
        throw UsageError("OUTPUT " + options.output + ": " + std::string(formatRow(*named).title) +
                         kBmpOnlyBuildSuffix);
    }
    // For example "out.heic" names a format that has no writer, whereas "out.xyz" names none at
    // all and falls through to the last message.
    if (named) {
        throw UsageError("OUTPUT " + options.output + " names " +
                         std::string(formatRow(*named).title) +
                         ", which recolor-cli reads but does not write; it writes " + known);
    }
    throw UsageError("OUTPUT " + options.output + " has an extension recolor-cli does not write (" +
                     known + "); give --format to write it anyway");
}

// The part of the help that describes formats, in the full build and in one with the BMP
// codec alone.
constexpr const char* kFullFormats =
    "A file's format is recognised by its first bytes, whatever its name. The output\n"
    "format follows OUTPUT's extension (.bmp, .png, .jpg, .jpeg, .webp, .tif, .tiff,\n"
    ".avif, any case); any other is refused unless --format is given, and none keeps\n"
    "the input's format. HEIC (.heic, .heif) is read only. An empty standard input\n"
    "is an error; an empty file is the empty picture, which only BMP holds, as an\n"
    "empty file. PNG is written as 8-bit RGB, or RGBA where the picture has\n"
    "transparency; TIFF the same, compressed with Deflate; 10-, 12- and 16-bit\n"
    "channels are rounded to the nearest 8-bit value. A lossless WebP input stays\n"
    "lossless unless --quality is given. The ICC colour profile, the EXIF block and\n"
    "the XMP packet are copied to PNG, JPEG, WebP and AVIF outputs, the profile,\n"
    "the XMP packet and EXIF's orientation, make, model, software, date, artist and\n"
    "copyright to TIFF; BMP drops them, and JPEG drops transparency. A CMYK\n"
    "JPEG file becomes sRGB through its CMYK profile. A file of several pictures\n"
    "(animated, or TIFF pages) is refused. A picture wider or taller than the output\n"
    "format holds (PNG 1000000, JPEG 65500, WebP 16383, AVIF 65536) is refused\n"
    "before it is decoded.\n";
// Chosen by helpText in place of kFullFormats whenever any row of the format table is not built.
constexpr const char* kBmpOnlyFormats =
    "A file's format is recognised by its first bytes, whatever its name. This build\n"
    "reads and writes BMP only: a PNG, JPEG, WebP, TIFF, AVIF or HEIC file is refused\n"
    "with a message naming its format, and so is an OUTPUT named .png, .jpg, .jpeg,\n"
    ".webp, .tif, .tiff, .avif, .heic or .heif, before anything is read; any other\n"
    "extension is refused unless --format bmp is given, and none keeps BMP. An empty\n"
    "standard input is an error; an empty file is the empty picture, written as an\n"
    "empty file.\n";

// The build counts as full only when isBuilt holds for every row of the format table.
bool everyFormatBuilt() {
    const auto table = formatTable();
    return std::all_of(table.begin(), table.end(), isBuilt);
}

}  // namespace

// What the parse keeps besides the options themselves.
struct OptionParse {
    // Refers to parseOptions' local Options, so every row's apply lambda writes straight into the
    // result being built.
    Options& options;
    // The last --shard, read once the options are all known.
    std::optional<std::string> shardText;
};

namespace {

// Each option in the order of the help, with what the help says of it. A build with the BMP
// codec alone still takes --quality and --lossless, so that the commands of the other build
// that write BMP work unchanged, and says so.
constexpr OptionRow kOptionRows[] = {
    {"--multiply", "", "R,G,B", ValueKind::Typed, "", "multiply colour (default 255,0,0)\n", "",
     [](OptionParse& parse, const std::string& value) {
         // The Given flag tells an explicit value from the default, so that refuseUnusedSettings
         // can refuse it when there are no steps.
         parse.options.multiply = channelTexts("--multiply", value);
         parse.options.multiplyGiven = true;
     }},
    {"--overlay", "", "R,G,B", ValueKind::Typed, "", "overlay colour (default 0,255,255)\n", "",
     [](OptionParse& parse, const std::string& value) {
         parse.options.overlay = channelTexts("--overlay", value);
         parse.options.overlayGiven = true;
     }},
    {"--transparency", "", "T", ValueKind::Typed, "",
     "the picture's own weight in percent in the additive\n"
     "conversion (default 50; above 100 counts as 100)\n",
     "",
     [](OptionParse& parse, const std::string& value) {
         // Kept as the text given; nothing here checks that it is a number.
         parse.options.transparency = value;
         parse.options.transparencyGiven = true;
     }},
    {"--steps", "", "S", ValueKind::Words, "1 2 12 21",
     "conversions applied left to right: 1 multiplies, 2 adds\n"
     "the overlay colour; \"12\" does both in that order; without\n"
     "it the picture is written unconverted, and the three\n"
     "settings above are refused\n",
     "",
     [](OptionParse& parse, const std::string& value) {
         parse.options.steps = checkedSteps(value);
     }},
    {"--output-dir", "", "DIR", ValueKind::Folder, "",
     "write every INPUT into DIR under its own file name; DIR\n"
     "and its parents are made when missing\n",
     "",
     [](OptionParse& parse, const std::string& value) {
         // "--output-dir=" would otherwise leave outputDir empty, which placeFiles reads as the
         // option not having been given.
         if (value.empty()) throw UsageError("--output-dir needs a folder");
         parse.options.outputDir = value;
     }},
    {"--in-place", "", "", ValueKind::None, "",
     "write every INPUT over itself, in its own format, through\n"
     "the safe save that keeps its mode and owner\n",
     "", [](OptionParse& parse, const std::string&) { parse.options.inPlace = true; }},
    {"--files-from", "", "FILE", ValueKind::File, "",
     "convert the files FILE names, one a line, after any INPUT\n"
     "(- reads the names from standard input); a relative\n"
     "name goes on from FILE's folder, or from the working\n"
     "folder when FILE is - or a pipe\n",
     "",
     [](OptionParse& parse, const std::string& value) {
         // An empty filesFrom means no list, so an empty value given on purpose is refused rather
         // than quietly dropped.
         if (value.empty()) throw UsageError("--files-from needs a file or -");
         parse.options.filesFrom = value;
     }},
    {"--null", "-0", "", ValueKind::None, "",
     "the names in FILE end in NUL bytes rather than in line\n"
     "breaks, so that a name may hold a line break\n",
     "", [](OptionParse& parse, const std::string&) { parse.options.nulSeparated = true; }},
    {"--shard", "", "K/N", ValueKind::Words, "slurm k8s env:",
     "convert only the inputs whose position in the whole list,\n"
     "counted from 0, leaves K when divided by N, so that N\n"
     "runs share a batch; collisions are checked over the\n"
     "whole list. --shard slurm takes K and N from the task of\n"
     "a Slurm job array, whatever its first id and step;\n"
     "--shard k8s from JOB_COMPLETION_INDEX and\n"
     "JOB_COMPLETIONS; --shard env:INDEX/COUNT from the two\n"
     "variables named\n",
     "", [](OptionParse& parse, const std::string& value) { parse.shardText = value; }},
    {"--skip-existing", "", "", ValueKind::None, "",
     "leave an input whose output exists and is not older than\n"
     "the input, and count it as skipped\n",
     "", [](OptionParse& parse, const std::string&) { parse.options.skipExisting = true; }},
    {"--report", "", "FILE", ValueKind::File, "",
     "write one JSON line for each input of a batch, in input\n"
     "order, as each is done: input, output, status\n"
     "(converted, failed or skipped), message, bytes and\n"
     "milliseconds, null where there is none; {shard} in FILE\n"
     "becomes K, and a FILE that another run is writing is\n"
     "refused\n",
     "",
     [](OptionParse& parse, const std::string& value) {
         // As with the other file options, an empty report means that none was asked for.
         if (value.empty()) throw UsageError("--report needs a file");
         parse.options.report = value;
     }},
    {"--jobs", "", "N", ValueKind::Typed, "",
     "convert N files at once (default: one for each processor\n"
     "this program may run on); the results and messages are\n"
     "the same as with one\n",
     "",
     [](OptionParse& parse, const std::string& value) { parse.options.jobs = checkedJobs(value); }},
    {"--quiet", "", "", ValueKind::None, "", "no progress line on a terminal\n", "",
     [](OptionParse& parse, const std::string&) { parse.options.quiet = true; }},
    {"--format", "", "F", ValueKind::Words, "bmp png jpeg webp tiff avif",
     "write as bmp, png, jpeg (or jpg), webp, tiff (or tif) or\n"
     "avif whatever OUTPUT's extension; with --output-dir the\n"
     "names take the format's extension\n",
     "write as bmp whatever OUTPUT's extension; the other\n"
     "formats' names are refused, as this build has no codec\n"
     "for them\n",
     [](OptionParse& parse, const std::string& value) {
         // Each repeat overwrites the last, so the final --format counts, as the help says for
         // every option.
         parse.options.format = checkedFormat(value);
     }},
    {"--quality", "", "Q", ValueKind::Typed, "",
     "JPEG, lossy WebP and lossy AVIF quality, 1 to 100\n"
     "(default 90)\n",
     "the quality of formats this build does not write, 1 to\n"
     "100: checked, with nothing to do for BMP\n",
     [](OptionParse& parse, const std::string& value) {
         parse.options.quality = checkedQuality(value);
     }},
    {"--lossless", "", "", ValueKind::None, "", "write WebP and AVIF losslessly\n",
     "taken, with nothing to do for BMP\n",
     [](OptionParse& parse, const std::string&) { parse.options.lossless = true; }},
    {"--max-pixels", "", "N", ValueKind::Typed, "",
     "refuse a picture of more than N pixels, judged from its\n"
     "header (default: what the 2 GiB pixel store holds, or\n"
     "for a streamed PNG or JPEG file what its formats hold)\n",
     "",
     [](OptionParse& parse, const std::string& value) {
         parse.options.maxPixels = checkedMaxPixels(value);
     }},
    {"--help", "-h", "", ValueKind::None, "", "show this text\n", "",
     [](OptionParse& parse, const std::string&) { parse.options.mode = Options::Mode::Help; }},
    {"--version", "-V", "", ValueKind::None, "", "show the version\n", "",
     [](OptionParse& parse, const std::string&) { parse.options.mode = Options::Mode::Version; }},
};

const OptionRow* optionNamed(const std::string& name) {
    // Exact match on the long or the short name only, so "--null" and "-0" find the same row, and
    // a shortened "--out" is unknown. Rows without a short name are never matched by an empty one.
    for (const OptionRow& row : kOptionRows) {
        if (name == row.name || (!row.shortName.empty() && name == row.shortName)) return &row;
    }
    return nullptr;
}

// The rows' part of the help: the names in a column 20 wide, each line of the text after it.
std::string optionsHelp(bool full) {
    // The names are padded to 20 columns, or to one space past them when longer: "--multiply
    // R,G,B" is 16 characters and gets four spaces.
    constexpr std::size_t kNameColumn = 20;
    std::string out;
    for (const OptionRow& row : kOptionRows) {
        std::string names(row.shortName);
        if (!names.empty()) names += ", ";
        names += row.name;
        if (!row.value.empty()) names += " " + std::string(row.value);
        names.resize(std::max(kNameColumn, names.size() + 1), ' ');
        // The BMP-only text replaces the common one only in a build that is not full and only for
        // rows that have one.
        std::string_view text = full || row.bmpOnlyHelp.empty() ? row.help : row.bmpOnlyHelp;
        while (!text.empty()) {
            // Each help text ends in a line break, so end lands just past it. The first line gets
            // the names, and every later line gets 20 spaces in their place.
            const std::size_t end = text.find('\n') + 1;
            out += "  " + names;
            out += text.substr(0, end);
            names.assign(kNameColumn, ' ');
            text.remove_prefix(end);
        }
    }
    return out;
}

}  // namespace

std::optional<std::uint64_t> decimalNumber(std::string_view text, std::size_t maxDigits) {
    // Digits only, with no sign, space or hexadecimal. At most 19 digits stay below 10^19, which
    // fits in uint64_t, so the loop below cannot overflow; "007" reads as 7, and an empty text
    // gives none.
    if (text.empty() || text.size() > std::min<std::size_t>(maxDigits, 19) ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::span<const OptionRow> optionTable() { return kOptionRows; }

Options parseOptions(const std::vector<std::string>& arguments, const Environment& environment) {
    Options options;
    OptionParse parse{options, std::nullopt};
    ArgumentReader reader(arguments);
    bool optionsEnded = false;
    // Options end at the first argument that does not look like one. A lone "-" therefore starts
    // the files.
    while (!reader.atEnd() && looksLikeOption(reader.peek())) {
        const std::string option = reader.takeOption();
        // "--" is consumed and not kept as a file; "--=x" is refused by refuseValue.
        if (option == "--") {
            reader.refuseValue(option);
            optionsEnded = true;
            break;
        }
        const OptionRow* row = optionNamed(option);
        if (row == nullptr) throw UsageError("unknown option " + option);
        // A row without a value name is a flag: an inline value is refused, and the row is applied
        // with an empty text.
        if (row->value.empty()) {
            reader.refuseValue(option);
            row->apply(parse, "");
        } else {
            row->apply(parse, reader.takeValue(option));
        }
        // --help and --version need nothing else, whatever follows.
        if (options.mode == Options::Mode::Help || options.mode == Options::Mode::Version) {
            return options;
        }
    }
    std::vector<std::string> files;
    while (!reader.atEnd()) {
        std::string file = reader.takePositional();
        // An option after the files was most likely meant to apply; saying so beats treating
        // it as a file name.
        if (!optionsEnded && looksLikeOption(file)) {
            throw UsageError("options come before the files (use -- before a file named " + file +
                             ")");
        }
        files.push_back(std::move(file));
    }
    // The shard is checked only after placeFiles, so that --shard outside a batch gets placeFiles'
    // message first. The report name needs the checked shard to fill in {shard}.
    placeFiles(options, std::move(files), parse.shardText.has_value());
    if (parse.shardText) options.shard = checkedShard(*parse.shardText, environment);
    options.report = withShardIndex("--report", options.report, options.shard);
    refuseUnusedSettings(options);
    // Runs last because it depends on the mode that placeFiles has just set.
    refuseUnknownExtension(options);
    return options;
}

// Keeps the positions index, index+count, and so on: with ten inputs and shard 1/3 it keeps
// positions 1, 4 and 7. It moves those names out of the full list, and main calls it only after
// checkOutputs has seen the whole list.
void keepOwnShard(Options& options) {
    if (!options.shard) return;
    const Shard shard = *options.shard;
    std::vector<std::string> own;
    for (std::size_t i = shard.index; i < options.inputs.size(); i += shard.count) {
        own.push_back(std::move(options.inputs[i]));
    }
    options.inputs = std::move(own);
}

// Converts the seven raw texts to UTF-16, leaving them unchecked, for the fields that take the
// window's settings.
SettingsFieldTexts fieldTexts(const Options& options) {
    SettingsFieldTexts fields;
    fields.multiplyRed = toUtf16(options.multiply.red);
    fields.multiplyGreen = toUtf16(options.multiply.green);
    fields.multiplyBlue = toUtf16(options.multiply.blue);
    fields.overlayRed = toUtf16(options.overlay.red);
    fields.overlayGreen = toUtf16(options.overlay.green);
    fields.overlayBlue = toUtf16(options.overlay.blue);
    fields.transparency = toUtf16(options.transparency);
    return fields;
}

std::string usageText() {
    return "usage: recolor-cli [--multiply R,G,B] [--overlay R,G,B] [--transparency T]\n"
           "                   [--steps S] [--format F] [--quality Q] [--lossless]\n"
           "                   [--max-pixels N] INPUT OUTPUT\n"
           "       recolor-cli [--multiply R,G,B] [--overlay R,G,B] [--transparency T]\n"
           "                   [--steps S] [--format F] [--quality Q] [--lossless]\n"
           "                   [--max-pixels N] [--jobs N] [--quiet] [--files-from FILE [--null]]\n"
           "                   [--shard K/N] [--skip-existing] [--report FILE]\n"
           "                   --output-dir DIR [INPUT...]\n"
           "       recolor-cli [--multiply R,G,B] [--overlay R,G,B] [--transparency T]\n"
           "                   [--steps S] [--quality Q] [--lossless] [--max-pixels N]\n"
           "                   [--jobs N] [--quiet] [--files-from FILE [--null]] [--shard K/N]\n"
           "                   [--report FILE] --in-place [INPUT...]\n"
           "       recolor-cli -h | --help | -V | --version\n";
}

std::string helpText() {
    // The opening line, the formats paragraph and the exit status line each come in two versions.
    // A single check of the format table picks between them, the same one that optionsHelp is
    // given.
    const bool full = everyFormatBuilt();
    return (full ? "Recolours BMP, PNG, JPEG, WebP, TIFF, AVIF and HEIC pictures like the recolor\n"
                   "window.\n\n"
                 : "Recolours BMP pictures like the recolor window. This build reads and writes\n"
                   "BMP only.\n\n") +
           usageText() + "\n" + optionsHelp(full) +
           "\n"
           "Numbers are read as the window's fields read them: decimal or hexadecimal\n"
           "($FF, 0xFF), leading spaces allowed. Options come before the files; -- ends\n"
           "them. When an option is repeated, the last one counts. An existing OUTPUT is\n"
           "replaced without a question, and only once it is completely written.\n"
           "An INPUT of - reads standard input and an OUTPUT of - writes standard output\n"
           "(./- names a file called -). A batch refuses two INPUTs with the same name and\n"
           "an output that would replace an INPUT, before it writes anything.\n"
           "\n" +
           (full ? kFullFormats : kBmpOnlyFormats) +
           "\n"
           "Exit status: 0 done, 1 a number or a file failed, 2 usage error; 130 or 143\n" +
           (full ? "when Ctrl-C or SIGTERM stopped a batch after the files under way.\n"
                 : "when Ctrl-C or another request to stop ended a batch after the files under\n"
                   "way.\n");
}

}  // namespace recolor::cli
