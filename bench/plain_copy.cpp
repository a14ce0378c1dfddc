// Reads a file into memory and writes it to another, nothing more: the floor a command-line
// conversion of a whole picture file is measured against. With --sync it also waits for the
// bytes to reach the disk, as a save that must not lose the earlier file does.
//
//   plain_copy [--sync] INPUT OUTPUT

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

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

}  // namespace

int main(int argc, char** argv) {
    const bool sync = argc == 4 && std::string_view(argv[1]) == "--sync";
    if (argc != 3 + (sync ? 1 : 0)) {
        std::fprintf(stderr, "usage: plain_copy [--sync] INPUT OUTPUT\n");
        return 2;
    }
    const char* input = argv[argc - 2];
    const char* output = argv[argc - 1];
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        std::perror(input);
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    if (!readAll(in, bytes.get(), size)) {
        std::perror(input);
        return 1;
    }
    ::close(in);
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || !writeAll(out, bytes.get(), size) || (sync && ::fsync(out) != 0) ||
        ::close(out) != 0) {
        std::perror(output);
        return 1;
    }
    return 0;
}
