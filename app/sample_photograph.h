#pragma once

#include <QByteArray>
#include <QResource>
#include <cstdint>
#include <span>

namespace recolor {

// The sample photograph's file as the program carries it among its resources. Read in place
// from the program file: the resource is stored uncompressed, and a copy of it first would
// cost a fresh 2.6 MB at every start.
class SamplePhotographFile {
  public:
    SamplePhotographFile();
    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    QResource resource_;
    QByteArray unpacked_;  // only when the resource is compressed after all
    std::span<const std::uint8_t> bytes_;
};

}  // namespace recolor
