#include "formats/jpeg/jpeg_codec.h"

// jpeglib.h expects size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/memory_stream.h"
#include "formats/cmyk_profile.h"
#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "picture/pixel_store.h"

// libjpeg reports failures by jumping back to a setjmp point. Each function below that calls
// it holds only plain data, so that no C++ object is skipped by the jump; the pictures and
// row tables live in the callers.
namespace recolor {
namespace {

// A progressive file keeps every coefficient of the picture while it is read: up to twice
// the decoded picture's bytes. A file that needs more is refused.
constexpr std::uint64_t kDecoderMemory = 2 * kMaxPixelStoreBytes;
// Each scan of a progressive file revisits the whole picture; a few hundred bytes can
// announce thousands of them.
constexpr int kMostScans = 500;
constexpr std::size_t kLargestExif = 65533 - sizeof(kExifMark);
// The namespace that marks the APP1 segment of an XMP packet, its final NUL included.
constexpr std::string_view kXmpMark("http://ns.adobe.com/xap/1.0/\0", 29);
// A packet larger than one segment holds would have to be split into the standard part and
// extended ones, rewriting the XML; such a packet is left out of a JPEG file, as a large EXIF
// block is.
constexpr std::size_t kLargestJpegXmp = 65533 - kXmpMark.size();

// The pieces in which the file is read, and in which the encoder hands the sink its bytes:
// few calls, and large enough that the file writer passes them on without gathering them.
constexpr std::size_t kInputPiece = std::size_t{64} << 10;
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool endOfFile = false;  // the source ran dry, and an end marker stood in
    bool hitMarker = false;  // compressed data stopped short of what the blocks need
    bool outOfMemory = false;
    // The first warning, as libjpeg words it: its own programs show that one alone.
    char warning[JMSG_LENGTH_MAX] = {};
    bool tooManyScans = false;
    char reason[JMSG_LENGTH_MAX] = {};  // libjpeg's message of the failure
    // A source's or sink's exception, held while libjpeg unwinds by its own jump.
    std::exception_ptr failure;
};

JpegErrors& errorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

void onError(j_common_ptr info) {
    JpegErrors& errors = errorsOf(info);
    const int code = errors.manager.msg_code;
    errors.outOfMemory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    errors.manager.format_message(info, errors.reason);
    std::longjmp(errors.jump, 1);
}

// Warnings are noted; a file whose compressed data stops short of what its picture needs is
// refused below rather than padded with grey.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    JpegErrors& errors = errorsOf(info);
    const int code = errors.manager.msg_code;
    errors.endOfFile = errors.endOfFile || code == JWRN_JPEG_EOF;
    errors.hitMarker = errors.hitMarker || code == JWRN_HIT_MARKER;
    if (errors.warning[0] == '\0') errors.manager.format_message(info, errors.warning);
}

void limitScans(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && decompress->input_scan_number > kMostScans) {
        errorsOf(info).tooManyScans = true;
        ERREXIT(info, JERR_NOT_COMPILED);
    }
}

void installErrors(j_common_ptr info, JpegErrors& errors) {
    info->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
}

[[noreturn]] void throwReadFailure(const JpegErrors& errors) {
    if (errors.failure) std::rethrow_exception(errors.failure);
    if (errors.outOfMemory) failOutOfMemory();
    if (errors.endOfFile || errors.hitMarker) throw PictureFileError(kReadErrorMessage);
    failUndecodable(formatRow(PictureFormat::Jpeg).title,
                    errors.tooManyScans ? "too many scans" : errors.reason);
}

// Whether a file whose source ran dry had given the whole picture by then: one scan decoded
// without running short (only the end marker was missing), or a progression in which every
// coefficient of every component has been refined to its last bit. A file of several
// sequential scans cannot tell whether a component's scan is missing, and counts as cut.
bool wholeBeforeItsEnd(jpeg_decompress_struct& info) {
    if (info.progressive_mode == 0) return jpeg_has_multiple_scans(&info) == 0;
    for (int c = 0; c < info.num_components; ++c) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (info.coef_bits[c][k] != 0) return false;
        }
    }
    return true;
}

// Where the decoder's bytes come from: a ByteSource read piece by piece. The end of the
// source is handled as libjpeg's own memory source does: a warning, which marks the file
// cut short, and an end-of-picture marker in place of the missing bytes.
struct StreamSource {
    jpeg_source_mgr manager{};  // first, so that libjpeg's pointer to it leads here
    ByteSource* source = nullptr;
    JpegErrors* errors = nullptr;
    std::vector<JOCTET> buffer;
    bool started = false;
};

StreamSource& sourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<StreamSource*>(info->src);
}

void startSource(j_decompress_ptr /*info*/) {}

boolean fillSource(j_decompress_ptr info) {
    StreamSource& stream = sourceOf(info);
    std::size_t read = 0;
    try {
        read = readUpTo(*stream.source, stream.buffer);
    } catch (...) {
        stream.errors->failure = std::current_exception();
    }
    // Jumping out of the handler itself would leave the exception caught forever.
    if (stream.errors->failure) ERREXIT(info, JERR_FILE_READ);
    if (read == 0) {
        if (!stream.started) ERREXIT(info, JERR_INPUT_EMPTY);
        static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        stream.manager.next_input_byte = kEnd;
        stream.manager.bytes_in_buffer = sizeof(kEnd);
        return TRUE;
    }
    stream.started = true;
    stream.manager.next_input_byte = stream.buffer.data();
    stream.manager.bytes_in_buffer = read;
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& manager = sourceOf(info).manager;
    auto left = static_cast<std::size_t>(count);
    while (left > manager.bytes_in_buffer) {
        left -= manager.bytes_in_buffer;
        fillSource(info);
    }
    manager.next_input_byte += left;
    manager.bytes_in_buffer -= left;
}

void endSource(j_decompress_ptr /*info*/) {}

class JpegReader {
  public:
    JpegReader() {
        installErrors(reinterpret_cast<j_common_ptr>(&info_), errors_);
        // Creation fails only when its first small allocation does.
        source_.buffer.resize(kInputPiece);
        if (setjmp(errors_.jump)) failOutOfMemory();
        jpeg_create_decompress(&info_);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() { jpeg_destroy_decompress(&info_); }
    jpeg_decompress_struct& info() { return info_; }
    JpegErrors& errors() { return errors_; }
    jpeg_progress_mgr& progress() { return progress_; }
    StreamSource& source() { return source_; }

  private:
    JpegErrors errors_;
    jpeg_decompress_struct info_{};
    jpeg_progress_mgr progress_{};
    StreamSource source_;
};

bool readHeader(JpegReader& reader, ByteSource& source) {
    jpeg_decompress_struct& info = reader.info();
    if (setjmp(reader.errors().jump)) return false;
    info.mem->max_memory_to_use = static_cast<long>(kDecoderMemory);
    reader.progress().progress_monitor = limitScans;
    info.progress = &reader.progress();
    StreamSource& stream = reader.source();
    stream.manager.init_source = startSource;
    stream.manager.fill_input_buffer = fillSource;
    stream.manager.skip_input_data = skipSource;
    stream.manager.resync_to_restart = jpeg_resync_to_restart;
    stream.manager.term_source = endSource;
    stream.source = &source;
    stream.errors = &reader.errors();
    info.src = &stream.manager;
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    // libjpeg has no conversion from CMYK to RGB; such files are read as CMYK and converted
    // row by row below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    return true;
}

// Whether the file is long enough for the blocks its header claims. Each 8 x 8 block of every
// component costs at least one bit in a Huffman-coded scan, so a few hundred bytes cannot
// hold a picture of millions of blocks; libjpeg would otherwise size (and for a progressive
// file clear) buffers for the whole claim first. Arithmetic coding can spend less than a bit
// on a block, so it is left to the memory limit.
bool couldHoldItsBlocks(const jpeg_decompress_struct& info, std::size_t fileBytes) {
    if (info.arith_code) return true;
    std::uint64_t fewestBlocks = UINT64_MAX;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        fewestBlocks = std::min<std::uint64_t>(
            fewestBlocks, std::uint64_t{component.width_in_blocks} * component.height_in_blocks);
    }
    return fewestBlocks == UINT64_MAX || fewestBlocks / 8 <= fileBytes;
}

bool isCmyk(const jpeg_decompress_struct& info) { return info.out_color_space == JCS_CMYK; }

// A CMYK row as BGR, without a colour profile: each colour channel times the black one.
// Adobe's files, the usual CMYK JPEG files, store every channel inverted.
void cmykToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const auto ink = [&](int channel) {
            return inverted ? 255 - cmyk[channel] : int{cmyk[channel]};
        };
        const int paper = 255 - ink(3);
        const auto channel = [&](int colour) {
            return static_cast<std::uint8_t>(((255 - ink(colour)) * paper + 127) / 255);
        };
        bgr[0] = channel(2);
        bgr[1] = channel(1);
        bgr[2] = channel(0);
    }
}

void cmykRowToBgr(const jpeg_decompress_struct& info, const JSAMPLE* cmykRow, std::uint8_t* bgr,
                  const CmykToSrgb* profile) {
    if (profile != nullptr) {
        profile->convertRow(cmykRow, bgr, info.output_width);
    } else {
        cmykToBgr(cmykRow, bgr, info.output_width, info.saw_Adobe_marker != 0);
    }
}

// Decoded whole all the same: bytes before a marker that belong to nothing, a segment whose
// length is wrong, a missing end marker.
void noteWarning(JpegReader& reader, PictureFile& file) {
    if (reader.errors().warning[0] != '\0') {
        file.warning = std::string(kJpegWarningPrefix) + reader.errors().warning;
    }
}

// Ends a decompression whose every row has been read, and says whether the file held them all.
// Called within the caller's setjmp.
bool finishWhole(JpegReader& reader) {
    jpeg_decompress_struct& info = reader.info();
    // Asked before the picture's memory goes with the decompression's end.
    const bool whole = wholeBeforeItsEnd(info);
    jpeg_finish_decompress(&info);
    const JpegErrors& errors = reader.errors();
    return !errors.hitMarker && (!errors.endOfFile || whole);
}

// `cmykRow` holds one row of four-channel samples for a CMYK file, which the file's profile
// turns into sRGB where there is one to use.
// With a handoff, the rows are passed on as they are decoded; its own exception passes through.
bool readRows(JpegReader& reader, JSAMPARRAY rows, JDIMENSION height, JSAMPLE* cmykRow,
              const CmykToSrgb* profile, RowHandoff* handoff) {
    jpeg_decompress_struct& info = reader.info();
    if (setjmp(reader.errors().jump)) return false;
    jpeg_start_decompress(&info);
    if (info.output_components != (isCmyk(info) ? 4 : 3) || info.output_height != height) {
        return false;
    }
    JDIMENSION passedOn = 0;
    while (info.output_scanline < height) {
        const JDIMENSION y = info.output_scanline;
        if (isCmyk(info)) {
            if (jpeg_read_scanlines(&info, &cmykRow, 1) == 0) return false;
            cmykRowToBgr(info, cmykRow, rows[y], profile);
        } else if (jpeg_read_scanlines(&info, rows + y, height - y) == 0) {
            return false;
        }
        const JDIMENSION done = info.output_scanline;
        if (handoff != nullptr && (done - passedOn >= kRowsPassedOnAtOnce || done == height)) {
            handoff->rowsRead(done);
            passedOn = done;
        }
    }
    return finishWhole(reader);
}

// The rows into `target` a band at a time, through `band`, which holds target.bandRows() row
// pointers; as readRows() otherwise.
bool readRowsInBands(JpegReader& reader, RowTarget& target, JSAMPROW* band, JSAMPLE* cmykRow,
                     const CmykToSrgb* profile) {
    jpeg_decompress_struct& info = reader.info();
    if (setjmp(reader.errors().jump)) return false;
    jpeg_start_decompress(&info);
    const JDIMENSION height = info.image_height;
    if (info.output_components != (isCmyk(info) ? 4 : 3) || info.output_height != height) {
        return false;
    }
    const JDIMENSION bandRows = target.bandRows();
    for (JDIMENSION first = 0; first < height; first += bandRows) {
        const JDIMENSION end = std::min(height, first + bandRows);
        const RowsFromTop rows = target.rowsToFill(first, end);
        for (JDIMENSION y = first; y < end; ++y) band[y - first] = rows.row(y);
        while (info.output_scanline < end) {
            const JDIMENSION y = info.output_scanline;
            if (isCmyk(info)) {
                if (jpeg_read_scanlines(&info, &cmykRow, 1) == 0) return false;
                cmykRowToBgr(info, cmykRow, band[y - first], profile);
            } else if (jpeg_read_scanlines(&info, band + (y - first), end - y) == 0) {
                return false;
            }
        }
        target.rowsFilled(end);
    }
    return finishWhole(reader);
}

// Reads the ICC profile into a malloc'd block the caller frees. libjpeg joins at most 255
// segments that it saved at most 64 KB each: no profile is larger than about 16 MB.
bool readIccProfile(JpegReader& reader, JOCTET** profile, unsigned int* length) {
    if (setjmp(reader.errors().jump)) return false;
    return jpeg_read_icc_profile(&reader.info(), profile, length) != 0;
}

PictureMetadata metadataOf(JpegReader& reader) {
    PictureMetadata metadata;
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (readIccProfile(reader, &profile, &length)) {
        try {
            metadata.iccProfile.assign(profile, profile + length);
        } catch (...) {
            std::free(profile);
            throw;
        }
        std::free(profile);
    }
    // The first of each kind counts. Extended XMP segments are not joined: the standard packet
    // stands on its own.
    for (auto* marker = reader.info().marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        const std::span<const std::uint8_t> data(marker->data, marker->data_length);
        if (metadata.exif.empty() && data.size() > sizeof(kExifMark) &&
            std::memcmp(data.data(), kExifMark, sizeof(kExifMark)) == 0) {
            metadata.exif = exifWithoutMark(data);
        } else if (metadata.xmp.empty() && data.size() > kXmpMark.size() &&
                   startsWith(data, kXmpMark)) {
            const auto packet = data.subspan(kXmpMark.size());
            metadata.xmp.assign(packet.begin(), packet.end());
        }
    }
    return metadata;
}

// Where the encoder's bytes go: a buffer of the writer's, handed to the sink each time libjpeg
// fills it.
struct SinkDestination {
    jpeg_destination_mgr manager{};  // first, so that libjpeg's pointer to it leads here
    ByteSink* sink = nullptr;
    JpegErrors* errors = nullptr;
    std::vector<JOCTET> buffer;
};

SinkDestination& destinationOf(j_compress_ptr info) {
    return *reinterpret_cast<SinkDestination*>(info->dest);
}

void startDestination(j_compress_ptr info) {
    SinkDestination& destination = destinationOf(info);
    destination.manager.next_output_byte = destination.buffer.data();
    destination.manager.free_in_buffer = destination.buffer.size();
}

void handOn(j_compress_ptr info, std::size_t length) {
    SinkDestination& destination = destinationOf(info);
    try {
        destination.sink->write({destination.buffer.data(), length});
    } catch (...) {
        destination.errors->failure = std::current_exception();
    }
    if (destination.errors->failure) ERREXIT(info, JERR_FILE_WRITE);
    startDestination(info);
}

// libjpeg calls this when the whole buffer is full, whatever free_in_buffer says.
boolean emptyDestination(j_compress_ptr info) {
    handOn(info, destinationOf(info).buffer.size());
    return TRUE;
}

void endDestination(j_compress_ptr info) {
    const SinkDestination& destination = destinationOf(info);
    handOn(info, destination.buffer.size() - destination.manager.free_in_buffer);
}

class JpegWriter {
  public:
    explicit JpegWriter(ByteSink& sink) {
        installErrors(reinterpret_cast<j_common_ptr>(&info_), errors_);
        destination_.buffer.resize(kOutputPiece);
        if (setjmp(errors_.jump)) failOutOfMemory();
        jpeg_create_compress(&info_);
        destination_.manager.init_destination = startDestination;
        destination_.manager.empty_output_buffer = emptyDestination;
        destination_.manager.term_destination = endDestination;
        destination_.sink = &sink;
        destination_.errors = &errors_;
        info_.dest = &destination_.manager;
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
    ~JpegWriter() { jpeg_destroy_compress(&info_); }
    jpeg_compress_struct& info() { return info_; }
    JpegErrors& errors() { return errors_; }

  private:
    JpegErrors errors_;
    jpeg_compress_struct info_{};
    SinkDestination destination_;
};

bool writeAll(JpegWriter& writer, const EncoderRows& rows, const PictureMetadata& metadata,
              int quality, JSAMPARRAY rowTable, const std::vector<JOCTET>& exif,
              const std::vector<JOCTET>& xmp) {
    jpeg_compress_struct& info = writer.info();
    if (setjmp(writer.errors().jump)) return false;
    info.image_width = rows.width;
    info.image_height = rows.height;
    info.input_components = rows.bytesPerPixel;
    info.in_color_space = rows.bytesPerPixel == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (const std::vector<JOCTET>* segment : {&exif, &xmp}) {
        if (!segment->empty()) {
            jpeg_write_marker(&info, JPEG_APP0 + 1, segment->data(),
                              static_cast<unsigned int>(segment->size()));
        }
    }
    if (!metadata.iccProfile.empty()) {
        jpeg_write_icc_profile(&info, metadata.iccProfile.data(),
                               static_cast<unsigned int>(metadata.iccProfile.size()));
    }
    while (info.next_scanline < info.image_height) {
        // Rows that are still arriving are waited for a few at a time.
        const JDIMENSION end =
            std::min(info.image_height, info.next_scanline + kRowsPassedOnAtOnce);
        rows.waitForRows(end);
        jpeg_write_scanlines(&info, rowTable + info.next_scanline, end - info.next_scanline);
        // libjpeg has copied what it takes of them.
        rows.releaseRows(info.next_scanline);
    }
    jpeg_finish_compress(&info);
    return true;
}

// The bytes of an APP1 segment: the mark, then the block. A block too large for one segment is
// left out: it has no standard way to continue.
std::vector<JOCTET> app1Segment(std::span<const JOCTET> mark,
                                const std::vector<std::uint8_t>& block, std::size_t largest) {
    std::vector<JOCTET> segment;
    if (block.empty() || block.size() > largest) return segment;
    segment.resize(mark.size() + block.size());
    std::copy(mark.begin(), mark.end(), segment.begin());
    std::copy(block.begin(), block.end(), segment.begin() + std::ptrdiff_t(mark.size()));
    return segment;
}

// A CMYK file's profile describes its CMYK samples: with it they become sRGB, which the sRGB
// profile then says. Without a usable one they become RGB by the plain rule, and the profile,
// attached to those pixels, would tell every later reader the wrong colours.
std::optional<CmykToSrgb> cmykProfileOf(const jpeg_decompress_struct& info,
                                        PictureMetadata& metadata) {
    std::optional<CmykToSrgb> profile;
    if (isCmyk(info)) {
        profile = CmykToSrgb::fromProfile(metadata.iccProfile, info.saw_Adobe_marker != 0);
        metadata.iccProfile = profile ? srgbProfile() : std::vector<std::uint8_t>{};
    }
    return profile;
}

}  // namespace

static_assert(kLargestJpegSide == JPEG_MAX_DIMENSION);

PictureFile decodeJpeg(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                       RowHandoff* handoff) {
    JpegReader reader;
    if (!readHeader(reader, source)) throwReadFailure(reader.errors());
    jpeg_decompress_struct& info = reader.info();

    PictureFile result;
    result.format = PictureFormat::Jpeg;
    checkSizeLimits(limits, info.image_width, info.image_height);
    result.picture = decodeTarget(info.image_width, info.image_height, false);
    if (!couldHoldItsBlocks(info, fileBytes)) throw PictureFileError(kReadErrorMessage);
    // The saved markers are freed when the decompression finishes.
    result.metadata = metadataOf(reader);
    const std::optional<CmykToSrgb> profile = cmykProfileOf(info, result.metadata);
    const RowsFromTop target = writableRowsFromTop(result.picture);
    std::vector<JSAMPROW> rows(info.image_height);
    for (JDIMENSION y = 0; y < info.image_height; ++y) rows[y] = target.row(y);
    std::vector<JSAMPLE> cmykRow(isCmyk(info) ? 4 * std::size_t{info.image_width} : 0);
    const auto readAll = [&] {
        if (!readRows(reader, rows.data(), info.image_height, cmykRow.data(),
                      profile ? &*profile : nullptr, handoff)) {
            throwReadFailure(reader.errors());
        }
    };
    if (handoff != nullptr) {
        // Every marker before the picture data has been read.
        handoff->passOn(result, readAll);
    } else {
        readAll();
    }
    noteWarning(reader, result);
    return result;
}

PictureFile streamJpeg(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                       RowTarget& target) {
    JpegReader reader;
    if (!readHeader(reader, source)) throwReadFailure(reader.errors());
    jpeg_decompress_struct& info = reader.info();
    // libjpeg holds every coefficient of a file of several scans (a progressive one, or one
    // with a scan for each colour) until its last scan.
    if (jpeg_has_multiple_scans(&info) != 0) throw RowsOutOfOrder();
    checkSizeLimits(limits, info.image_width, info.image_height);
    if (!couldHoldItsBlocks(info, fileBytes)) throw PictureFileError(kReadErrorMessage);
    PictureFile result;
    result.format = PictureFormat::Jpeg;
    result.metadata = metadataOf(reader);
    const std::optional<CmykToSrgb> profile = cmykProfileOf(info, result.metadata);
    target.begin(
        {PictureFormat::Jpeg, info.image_width, info.image_height, false, result.metadata});
    std::vector<JSAMPROW> band(target.bandRows());
    std::vector<JSAMPLE> cmykRow(isCmyk(info) ? 4 * std::size_t{info.image_width} : 0);
    if (!readRowsInBands(reader, target, band.data(), cmykRow.data(),
                         profile ? &*profile : nullptr)) {
        throwReadFailure(reader.errors());
    }
    noteWarning(reader, result);
    return result;
}

void encodeJpeg(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink) {
    JpegWriter writer(sink);
    std::vector<JSAMPROW> rowTable(rows.height);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        rowTable[y] = const_cast<JSAMPROW>(rows.row(y));
    }
    const std::vector<JOCTET> exif = app1Segment(kExifMark, metadata.exif, kLargestExif);
    const std::vector<JOCTET> xmp =
        app1Segment({reinterpret_cast<const JOCTET*>(kXmpMark.data()), kXmpMark.size()},
                    metadata.xmp, kLargestJpegXmp);
    if (!writeAll(writer, rows, metadata, settings.quality, rowTable.data(), exif, xmp)) {
        if (writer.errors().failure) std::rethrow_exception(writer.errors().failure);
        if (writer.errors().outOfMemory) failOutOfMemory();
        throw PictureFileError(kWriteErrorMessage);
    }
}

}  // namespace recolor
