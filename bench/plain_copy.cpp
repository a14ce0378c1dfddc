// Reads a file into memory and writes it to another, nothing more: the floor a command-line
// conversion of a whole picture file is measured against. With --sync it also waits for the
// bytes to reach the disk, as a save that must not lose the earlier file does. With
// --output-dir it copies many files into a folder on N threads, each reusing one buffer, the
// floor for a batch; with --sync before it each file is saved as recolor-cli saves one (a new
// file beside the target, fsync, rename, fsync of the folder), the floor for a safe batch.
//
//   plain_copy [--sync] INPUT OUTPUT
//   plain_copy [--sync] --jobs N --output-dir DIR INPUT...

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

// The copy under a temporary name beside `output`, then renamed over it once on disk, so that
// an earlier file of that name is never lost; then the folder, so that the new name lasts.
bool saveSafely(const std::string& input, const std::string& output, const std::string& folder,
                unsigned thread, std::vector<char>& buffer) {
    const std::string temporary = output + ".plain_copy" + std::to_string(thread);
    if (!copyFile(input.c_str(), temporary.c_str(), true, buffer)) return false;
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

int copyBatch(unsigned jobs, bool sync, const std::string& folder,
              const std::vector<std::string>& inputs) {
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; ++i) {
        threads.emplace_back([&, i] {
            std::vector<char> buffer;
            for (std::size_t k = next++; k < inputs.size(); k = next++) {
                const std::string& input = inputs[k];
                const std::string output = folder + "/" + input.substr(input.rfind('/') + 1);
                const bool copied = sync ? saveSafely(input, output, folder, i, buffer)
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
    const std::size_t first = !arguments.empty() && arguments[0] == "--sync" ? 1 : 0;
    if (arguments.size() >= first + 5 && arguments[first] == "--jobs" &&
        arguments[first + 2] == "--output-dir") {
        const int jobs = std::atoi(argv[first + 2]);
        return copyBatch(jobs > 0 ? static_cast<unsigned>(jobs) : 1, first == 1, argv[first + 4],
                         std::vector<std::string>(argv + first + 5, argv + argc));
    }
    const bool sync = argc == 4 && arguments[0] == "--sync";
    if (argc != 3 + (sync ? 1 : 0)) {
        std::fprintf(stderr,
                     "usage: plain_copy [--sync] INPUT OUTPUT\n"
                     "       plain_copy [--sync] --jobs N --output-dir DIR INPUT...\n");
        return 2;
    }
    std::vector<char> buffer;
    return copyFile(argv[argc - 2], argv[argc - 1], sync, buffer) ? 0 : 1;
}
