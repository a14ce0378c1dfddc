// Decodes a picture file and encodes it again in the same format and settings, nothing
// more: no conversion, no temporary file. The floor for converting a PNG, JPEG, WebP or AVIF
// file with recolor-cli, which adds only the pass and the safe save to this. OUT's extension,
// where it names a format, chooses another, as for HEIC, which is read only.
//   format_floor IN OUT [QUALITY]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/format_table.h"

int main(int argc, char** argv) {
    using namespace recolor;
    if (argc < 3) {
        std::fputs("usage: format_floor IN OUT [QUALITY]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(argv[1]));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    MemoryByteSource source(bytes);
    const PictureFile file = readPicture(source, FormatSet::all());
    EncodeSettings settings;
    settings.format = formatOfExtension(argv[2]).value_or(file.format);
    settings.quality = argc > 3 ? std::atoi(argv[3]) : kDefaultQuality;
    settings.lossless = file.lossless;
    MemoryByteSink sink;
    writePicture(file, settings, sink);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(sink.bytes().data()),
              static_cast<std::streamsize>(sink.bytes().size()));
    return out ? 0 : 1;
}
