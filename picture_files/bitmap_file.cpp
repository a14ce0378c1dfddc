/*
 * Both picture functions run the BMP reader or writer through two helpers that own the file: one
 * hands an opened source to a callback, and the other writes through an atomic writer.
 */
#include "picture_files/bitmap_file.h"

#include "picture_files/bmp_reader.h"
#include "picture_files/bmp_writer.h"
#include "picture_files/file_io.h"

namespace recolor {

void readFromFile(const std::string& path, const std::function<void(ByteSource&)>& read) {
    FileByteSource source(path);
    read(source);
}

void writeToFile(const std::string& path, const std::function<void(ByteSink&)>& write) {
    AtomicFileWriter file(path);
    write(file);
    // This is reached only when write returns normally.
    file.commit();
}

Picture loadPictureFile(const std::string& path) {
    Picture picture;
    readFromFile(path, [&](ByteSource& source) { picture = readBmp(source); });
    return picture;
}

void savePictureFile(const Picture& picture, const std::string& path) {
    writeToFile(path, [&](ByteSink& sink) { writeBmp(picture, sink); });
}

}  // namespace recolor
