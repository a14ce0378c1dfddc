#include "formats/jpeg/jpeg_codec.h"

// jpeglib.h expects size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/cmyk_profile.h"
#include "formats/format_table.h"
#include "picture/errors.h"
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

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool truncated = false;
    bool outOfMemory = false;
};

JpegErrors& errorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

void onError(j_common_ptr info) {
    JpegErrors& errors = errorsOf(info);
    const int code = errors.manager.msg_code;
    errors.outOfMemory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    std::longjmp(errors.jump, 1);
}

// Warnings are not shown; a file that ends early, or whose compressed data stops short of
// the next marker, is refused rather than padded with grey.
void onMessage(j_common_ptr info, int level) {
    JpegErrors& errors = errorsOf(info);
    const int code = errors.manager.msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) errors.truncated = true;
}

void limitScans(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && decompress->input_scan_number > kMostScans) {
        ERREXIT(info, JERR_NOT_COMPILED);
    }
}

void installErrors(j_common_ptr info, JpegErrors& errors) {
    info->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
}

[[noreturn]] void throwReadFailure(const JpegErrors& errors) {
    if (errors.outOfMemory) failOutOfMemory();
    throw PictureFileError(errors.truncated ? kReadErrorMessage : kInvalidBitmapMessage);
}

class JpegReader {
  public:
    JpegReader() {
        installErrors(reinterpret_cast<j_common_ptr>(&info_), errors_);
        // Creation fails only when its first small allocation does.
        if (setjmp(errors_.jump)) failOutOfMemory();
        jpeg_create_decompress(&info_);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() { jpeg_destroy_decompress(&info_); }
    jpeg_decompress_struct& info() { return info_; }
    JpegErrors& errors() { return errors_; }
    jpeg_progress_mgr& progress() { return progress_; }

  private:
    JpegErrors errors_;
    jpeg_decompress_struct info_{};
    jpeg_progress_mgr progress_{};
};

bool readHeader(JpegReader& reader, std::span<const std::uint8_t> file) {
    jpeg_decompress_struct& info = reader.info();
    if (setjmp(reader.errors().jump)) return false;
    info.mem->max_memory_to_use = static_cast<long>(kDecoderMemory);
    reader.progress().progress_monitor = limitScans;
    info.progress = &reader.progress();
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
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

// `cmykRow` holds one row of four-channel samples for a CMYK file, which the file's profile
// turns into sRGB where there is one to use.
bool readRows(JpegReader& reader, JSAMPARRAY rows, JDIMENSION height, JSAMPLE* cmykRow,
              const CmykToSrgb* profile) {
    jpeg_decompress_struct& info = reader.info();
    if (setjmp(reader.errors().jump)) return false;
    jpeg_start_decompress(&info);
    if (info.output_components != (isCmyk(info) ? 4 : 3) || info.output_height != height) {
        return false;
    }
    while (info.output_scanline < height) {
        const JDIMENSION y = info.output_scanline;
        if (isCmyk(info)) {
            if (jpeg_read_scanlines(&info, &cmykRow, 1) == 0) return false;
            if (profile != nullptr) {
                profile->convertRow(cmykRow, rows[y], info.output_width);
            } else {
                cmykToBgr(cmykRow, rows[y], info.output_width, info.saw_Adobe_marker != 0);
            }
        } else if (jpeg_read_scanlines(&info, rows + y, height - y) == 0) {
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    return !reader.errors().truncated;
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

// Where the encoder's bytes go: a vector that the writer owns, grown as libjpeg fills it, so
// that a failed write leaves nothing behind that only libjpeg knows of.
struct VectorDestination {
    jpeg_destination_mgr manager{};  // first, so that libjpeg's pointer to it leads here
    std::vector<JOCTET>* bytes = nullptr;
};

constexpr std::size_t kFirstOutputBytes = 4096;

VectorDestination& destinationOf(j_compress_ptr info) {
    return *reinterpret_cast<VectorDestination*>(info->dest);
}

// Resizes without letting std::bad_alloc pass through libjpeg's C frames.
bool resized(std::vector<JOCTET>& bytes, std::size_t size) noexcept {
    try {
        bytes.resize(size);
        return true;
    } catch (...) {
        return false;
    }
}

void startDestination(j_compress_ptr info) {
    VectorDestination& destination = destinationOf(info);
    std::vector<JOCTET>& bytes = *destination.bytes;
    if (!resized(bytes, kFirstOutputBytes)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    destination.manager.next_output_byte = bytes.data();
    destination.manager.free_in_buffer = bytes.size();
}

// libjpeg calls this when the whole buffer is full, whatever free_in_buffer says.
boolean growDestination(j_compress_ptr info) {
    VectorDestination& destination = destinationOf(info);
    std::vector<JOCTET>& bytes = *destination.bytes;
    const std::size_t full = bytes.size();
    if (!resized(bytes, 2 * full)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    destination.manager.next_output_byte = bytes.data() + full;
    destination.manager.free_in_buffer = bytes.size() - full;
    return TRUE;
}

void endDestination(j_compress_ptr info) {
    VectorDestination& destination = destinationOf(info);
    destination.bytes->resize(destination.bytes->size() - destination.manager.free_in_buffer);
}

class JpegWriter {
  public:
    JpegWriter() {
        installErrors(reinterpret_cast<j_common_ptr>(&info_), errors_);
        if (setjmp(errors_.jump)) failOutOfMemory();
        jpeg_create_compress(&info_);
        destination_.manager.init_destination = startDestination;
        destination_.manager.empty_output_buffer = growDestination;
        destination_.manager.term_destination = endDestination;
        destination_.bytes = &output_;
        info_.dest = &destination_.manager;
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
    ~JpegWriter() { jpeg_destroy_compress(&info_); }
    jpeg_compress_struct& info() { return info_; }
    JpegErrors& errors() { return errors_; }
    std::vector<JOCTET>& output() { return output_; }

  private:
    JpegErrors errors_;
    jpeg_compress_struct info_{};
    std::vector<JOCTET> output_;
    VectorDestination destination_;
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
        jpeg_write_scanlines(&info, rowTable + info.next_scanline,
                             info.image_height - info.next_scanline);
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

}  // namespace

static_assert(kLargestJpegSide == JPEG_MAX_DIMENSION);

PictureFile decodeJpeg(std::span<const std::uint8_t> file, const SizeLimits& limits) {
    JpegReader reader;
    if (!readHeader(reader, file)) throwReadFailure(reader.errors());
    jpeg_decompress_struct& info = reader.info();

    PictureFile result;
    result.format = PictureFormat::Jpeg;
    checkSizeLimits(limits, info.image_width, info.image_height);
    result.picture = decodeTarget(info.image_width, info.image_height, false);
    if (!couldHoldItsBlocks(info, file.size())) throw PictureFileError(kReadErrorMessage);
    // The saved markers are freed when the decompression finishes.
    result.metadata = metadataOf(reader);
    // A CMYK file's profile describes its CMYK samples: with it they become sRGB, which the
    // sRGB profile then says. Without a usable one they become RGB by the plain rule, and the
    // profile, attached to those pixels, would tell every later reader the wrong colours.
    std::optional<CmykToSrgb> profile;
    if (isCmyk(info)) {
        profile = CmykToSrgb::fromProfile(result.metadata.iccProfile, info.saw_Adobe_marker != 0);
        result.metadata.iccProfile = profile ? srgbProfile() : std::vector<std::uint8_t>{};
    }
    const RowsFromTop target = writableRowsFromTop(result.picture);
    std::vector<JSAMPROW> rows(info.image_height);
    for (JDIMENSION y = 0; y < info.image_height; ++y) rows[y] = target.row(y);
    std::vector<JSAMPLE> cmykRow(isCmyk(info) ? 4 * std::size_t{info.image_width} : 0);
    if (!readRows(reader, rows.data(), info.image_height, cmykRow.data(),
                  profile ? &*profile : nullptr)) {
        throwReadFailure(reader.errors());
    }
    return result;
}

std::vector<std::uint8_t> encodeJpeg(const EncoderRows& rows, const PictureMetadata& metadata,
                                     int quality) {
    JpegWriter writer;
    std::vector<JSAMPROW> rowTable(rows.height);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        rowTable[y] = const_cast<JSAMPROW>(rows.row(y));
    }
    const std::vector<JOCTET> exif = app1Segment(kExifMark, metadata.exif, kLargestExif);
    const std::vector<JOCTET> xmp =
        app1Segment({reinterpret_cast<const JOCTET*>(kXmpMark.data()), kXmpMark.size()},
                    metadata.xmp, kLargestJpegXmp);
    if (!writeAll(writer, rows, metadata, quality, rowTable.data(), exif, xmp)) {
        if (writer.errors().outOfMemory) failOutOfMemory();
        throw PictureFileError(kWriteErrorMessage);
    }
    return std::move(writer.output());
}

bool isJpeg(std::span<const std::uint8_t> head) { return startsWith(head, "\xFF\xD8\xFF"); }

PictureFile readJpeg(ByteSource& source, const SizeLimits& limits) {
    return decodeJpeg(readWhole(source, kMaxPixelStoreBytes), limits);
}

void writeJpeg(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink) {
    Picture scratch;
    const EncoderRows rows = encoderRows(file, scratch);
    sink.write(encodeJpeg(rows, file.metadata, settings.quality));
}

}  // namespace recolor
