#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "formats/coded_rows.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"
#include "formats/row_stream.h"

// How the format table reaches the codecs. Each codec exports its own decoder and encoder in one
// of the shapes below, and its row names them through these adapters, so that reading a whole
// file into memory or laying a picture out as rows is written once for every format.
namespace recolor {

// Decodes a file held whole in memory, as the libraries of WebP, TIFF, AVIF and HEIC take it.
using WholeFileDecoder = PictureFile (*)(std::span<const std::uint8_t> file,
                                         const SizeLimits& limits);
// Decodes a source that holds `fileBytes` bytes in file order, which bounds what a few bytes of
// header may claim, passing the rows on to `handoff` as they arrive where there is one.
using InOrderDecoder = PictureFile (*)(ByteSource& source, std::uint64_t fileBytes,
                                       const SizeLimits& limits, RowHandoff* handoff);
// Decodes a source that holds `fileBytes` bytes a band of rows at a time into `target`, never
// holding the picture whole, and returns the file without its picture: its format, its
// metadata and the reader's warning.
using RowStreamDecoder = PictureFile (*)(ByteSource& source, std::uint64_t fileBytes,
                                         const SizeLimits& limits, RowTarget& target);
// Reads a source as it comes, its own way (BMP, whose reader the window's messages come from).
using SourceReader = PictureFile (*)(ByteSource& source, const SizeLimits& limits);
// Encodes a picture's rows into the sink, as much of the metadata as the format holds.
using RowsEncoder = void (*)(const EncoderRows& rows, const PictureMetadata& metadata,
                             const EncodeSettings& settings, ByteSink& sink);
// Writes a picture as it is held, colour table and all (BMP).
using PictureWriter = void (*)(const PictureFile& file, ByteSink& sink);

// The calls behind the adapters, for the pointer each one is given.
PictureFile readWholeWith(WholeFileDecoder decode, ByteSource& source, const SizeLimits& limits);
PictureFile readInOrderWith(InOrderDecoder decode, ByteSource& source, const SizeLimits& limits,
                            RowHandoff* handoff);
void writeRowsWith(RowsEncoder encode, const PictureFile& file, const EncodeSettings& settings,
                   ByteSink& sink);

// The format table's readers (FormatRow::read) and writers (FormatRow::write) made of a codec's
// entry point. Only an in-order decoder hands rows on; the others leave `handoff` alone, and the
// writer then waits for the whole picture.
template <WholeFileDecoder decode>
PictureFile readWholeFile(ByteSource& source, const SizeLimits& limits, RowHandoff* /*handoff*/) {
    return readWholeWith(decode, source, limits);
}

template <InOrderDecoder decode>
PictureFile readInOrder(ByteSource& source, const SizeLimits& limits, RowHandoff* handoff) {
    return readInOrderWith(decode, source, limits, handoff);
}

template <SourceReader read>
PictureFile readAsItComes(ByteSource& source, const SizeLimits& limits, RowHandoff* /*handoff*/) {
    return read(source, limits);
}

template <RowsEncoder encode>
void writeAsRows(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink) {
    writeRowsWith(encode, file, settings, sink);
}

template <PictureWriter write>
void writeAsHeld(const PictureFile& file, const EncodeSettings& /*settings*/, ByteSink& sink) {
    write(file, sink);
}

}  // namespace recolor
