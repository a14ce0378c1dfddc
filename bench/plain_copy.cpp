// Reads a file into memory and writes it to another, nothing more: the floor a command-line
// conversion of a whole picture file is measured against. With --sync it also waits for the
// bytes to reach the disk, as a save that must not lose the earlier file does. With
// --output-dir it copies many files into a folder on N threads, each reusing one buffer, the
// floor for a batch; with --sync before it each file is saved as recolor-cli saves one (a new
// file beside the target, fsync, rename, fsync of the folder), the floor for a safe batch.
// With --png as well each PNG is decoded to 8-bit BGR rows and encoded again between the
// read and the save, with libpng at recolor-cli's settings (zlib level 2, libpng's adaptive
// row filters): the floor for a safe batch of PNG files, for the coding recolor-cli cannot
// skip.
//
//   plain_copy [--sync] INPUT OUTPUT
//   plain_copy [--sync [--png]] --jobs N --output-dir DIR INPUT...

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

bool readAll(int fd, char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies one file through `buffer`, which grows as needed and is kept for the next file.
bool copyFile(const char* input, const char* output, bool sync, std::vector<char>& buffer) {
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        std::perror(input);
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (buffer.size() < size) buffer.resize(size);
    if (!readAll(in, buffer.data(), size)) {
        std::perror(input);
        return false;
    }
    ::close(in);
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || !writeAll(out, buffer.data(), size) || (sync && ::fsync(out) != 0) ||
        ::close(out) != 0) {
        std::perror(output);
        return false;
    }
    return true;
}

// What one thread keeps from file to file for --png.
struct PngBuffers {
    std::vector<char> file;
    std::size_t position = 0;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    std::vector<char> coded;
};

void readFromBuffer(png_structp png, png_bytep target, png_size_t length) {
    auto& buffers = *static_cast<PngBuffers*>(png_get_io_ptr(png));
    if (length > buffers.file.size() - buffers.position) png_error(png, "cut short");
    std::memcpy(target, buffers.file.data() + buffers.position, length);
    buffers.position += length;
}

void appendToBuffer(png_structp png, png_bytep bytes, png_size_t length) {
    auto& buffers = *static_cast<PngBuffers*>(png_get_io_ptr(png));
    buffers.coded.insert(buffers.coded.end(), bytes, bytes + length);
}

void noFlush(png_structp) {}

// The file in buffers.file (its first `size` bytes) decoded and encoded again into
// buffers.coded.
bool recodePng(PngBuffers& buffers, std::size_t size) {
    buffers.file.resize(size);
    buffers.position = 0;
    buffers.coded.clear();
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop readInfo = png_create_info_struct(read);
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop writeInfo = png_create_info_struct(write);
    bool done = false;
    if (setjmp(png_jmpbuf(read)) == 0 && setjmp(png_jmpbuf(write)) == 0) {
        png_set_read_fn(read, &buffers, readFromBuffer);
        png_read_info(read, readInfo);
        png_set_expand(read);
        png_set_scale_16(read);
        png_set_gray_to_rgb(read);
        png_set_bgr(read);
        png_read_update_info(read, readInfo);
        const png_uint_32 width = png_get_image_width(read, readInfo);
        const png_uint_32 height = png_get_image_height(read, readInfo);
        const int channels = png_get_channels(read, readInfo);
        const std::size_t rowBytes = png_get_rowbytes(read, readInfo);
        buffers.pixels.resize(rowBytes * height);
        buffers.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) buffers.rows[y] = &buffers.pixels[y * rowBytes];
        png_read_image(read, buffers.rows.data());
        png_read_end(read, nullptr);

        png_set_write_fn(write, &buffers, appendToBuffer, noFlush);
        png_set_IHDR(write, writeInfo, width, height, 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(write, 2);
        png_write_info(write, writeInfo);
        png_set_bgr(write);
        png_write_image(write, buffers.rows.data());
        png_write_end(write, nullptr);
        done = true;
    }
    png_destroy_read_struct(&read, &readInfo, nullptr);
    png_destroy_write_struct(&write, &writeInfo);
    return done;
}

bool readFile(const char* input, std::vector<char>& buffer, std::size_t& size) {
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) return false;
    size = static_cast<std::size_t>(status.st_size);
    if (buffer.size() < size) buffer.resize(size);
    const bool read = readAll(in, buffer.data(), size);
    ::close(in);
    return read;
}

bool writeSynced(const char* output, const std::vector<char>& bytes) {
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return out >= 0 && writeAll(out, bytes.data(), bytes.size()) && ::fsync(out) == 0 &&
           ::close(out) == 0;
}

// The copy under a temporary name beside `output`, then renamed over it once on disk, so that
// an earlier file of that name is never lost; then the folder, so that the new name lasts.
bool saveSafely(const std::string& input, const std::string& output, const std::string& folder,
                unsigned thread, std::vector<char>& buffer, PngBuffers* png) {
    const std::string temporary = output + ".plain_copy" + std::to_string(thread);
    if (png != nullptr) {
        std::size_t size = 0;
        if (!readFile(input.c_str(), png->file, size) || !recodePng(*png, size)) {
            std::fprintf(stderr, "%s: cannot read or recode\n", input.c_str());
            return false;
        }
        if (!writeSynced(temporary.c_str(), png->coded)) {
            std::perror(temporary.c_str());
            return false;
        }
    } else if (!copyFile(input.c_str(), temporary.c_str(), true, buffer)) {
        return false;
    }
    if (::rename(temporary.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        std::perror(folder.c_str());
        if (dir >= 0) ::close(dir);
        return false;
    }
    ::close(dir);
    return true;
}

int copyBatch(unsigned jobs, bool sync, bool png, const std::string& folder,
              const std::vector<std::string>& inputs) {
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; ++i) {
        threads.emplace_back([&, i] {
            std::vector<char> buffer;
            PngBuffers pngBuffers;
            for (std::size_t k = next++; k < inputs.size(); k = next++) {
                const std::string& input = inputs[k];
                const std::string output = folder + "/" + input.substr(input.rfind('/') + 1);
                const bool copied =
                    sync ? saveSafely(input, output, folder, i, buffer, png ? &pngBuffers : nullptr)
                         : copyFile(input.c_str(), output.c_str(), false, buffer);
                if (!copied) failed = true;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::size_t first = !arguments.empty() && arguments[0] == "--sync" ? 1 : 0;
    const bool sync = first == 1;
    const bool png = sync && arguments.size() > 1 && arguments[1] == "--png";
    if (png) ++first;
    if (arguments.size() >= first + 5 && arguments[first] == "--jobs" &&
        arguments[first + 2] == "--output-dir") {
        const int jobs = std::atoi(argv[first + 2]);
        return copyBatch(jobs > 0 ? static_cast<unsigned>(jobs) : 1, sync, png, argv[first + 4],
                         std::vector<std::string>(argv + first + 5, argv + argc));
    }
    if (png || argc != 3 + (sync ? 1 : 0)) {
        std::fprintf(stderr,
                     "usage: plain_copy [--sync] INPUT OUTPUT\n"
                     "       plain_copy [--sync [--png]] --jobs N --output-dir DIR INPUT...\n");
        return 2;
    }
    std::vector<char> buffer;
    return copyFile(argv[argc - 2], argv[argc - 1], sync, buffer) ? 0 : 1;
}
