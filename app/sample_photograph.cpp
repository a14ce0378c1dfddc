/*
 * Points bytes_ at the resource's data where it lies. Only when the resource is compressed is it
 * unpacked into unpacked_, and bytes_ then points there instead.
 */
#include "app/sample_photograph.h"

namespace recolor {

SamplePhotographFile::SamplePhotographFile()
    : resource_(QStringLiteral(":/sample/sample.bmp")),
      bytes_(resource_.data(), static_cast<std::size_t>(resource_.size())) {
    if (resource_.compressionAlgorithm() != QResource::NoCompression) {
        unpacked_ = resource_.uncompressedData();
        bytes_ = std::span(reinterpret_cast<const std::uint8_t*>(unpacked_.constData()),
                           static_cast<std::size_t>(unpacked_.size()));
    }
}

}  // namespace recolor
