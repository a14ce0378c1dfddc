/*
 * Ties reading a whole file to FileByteSource and saving one to AtomicFileWriter.
 */
#include "files/file_io.h"

namespace recolor {

void readFromFile(const std::string& path, const std::function<void(ByteSource&)>& read) {
    FileByteSource source(path);
    read(source);
}

std::uint64_t writeToFile(const std::string& path, const std::function<void(ByteSink&)>& write) {
    AtomicFileWriter file(path);
    write(file);
    // Reached only when write returns normally.
    file.commit();
    return file.bytesWritten();
}

}  // namespace recolor
