#include "picture_files/bitmap_file.h"

#include "picture_files/bmp_reader.h"
#include "picture_files/bmp_writer.h"
#include "picture_files/file_io.h"

namespace recolor {

Picture loadPictureFile(const std::string& path) {
    FileByteSource source(path);
    return readBmp(source);
}

void savePictureFile(const Picture& picture, const std::string& path) {
    AtomicFileWriter file(path);
    writeBmp(picture, file);
    file.commit();
}

}  // namespace recolor
