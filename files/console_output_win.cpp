#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "files/console_output.h"

namespace recolor {
namespace {

// ENABLE_VIRTUAL_TERMINAL_PROCESSING, which older headers lack: the console then acts on the
// progress line's "\x1b[K" itself.
constexpr DWORD kTerminalSequences = 0x0004;
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
// Text is handed to the console in pieces of about this many bytes; older consoles refuse a
// single write of 64 KiB or more.
constexpr std::size_t kPieceBytes = 8192;

bool isConsole(HANDLE handle, DWORD& mode) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

// How many of the bytes end on a whole UTF-8 sequence: a character cut by a flush waits for
// the rest of its bytes. Bytes that are no UTF-8 at all are passed on, to show as U+FFFD.
std::size_t wholeSequences(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// A stream buffer that writes UTF-8 to a console as UTF-16, which the console shows whatever
// its code page.
class ConsoleBuffer : public std::streambuf {
  public:
    ConsoleBuffer(HANDLE console, DWORD mode) : console_(console), mode_(mode) {
        sequences_ = (mode & kTerminalSequences) != 0 ||
                     ::SetConsoleMode(console, mode | kTerminalSequences) != 0;
    }
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
    ~ConsoleBuffer() override {
        writeHeld(held_.size());
        ::SetConsoleMode(console_, mode_);
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        held_ += traits_type::to_char_type(c);
        if (held_.size() >= kPieceBytes) writeHeld(wholeSequences(held_));
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (count <= 0) return 0;
        held_.append(text, static_cast<std::size_t>(count));
        if (held_.size() >= kPieceBytes) writeHeld(wholeSequences(held_));
        return count;
    }

    int sync() override { return writeHeld(wholeSequences(held_)) ? 0 : -1; }

  private:
    // Writes the first `count` held bytes and keeps the rest.
    bool writeHeld(std::size_t count) {
        bool written = true;
        std::string_view text(held_.data(), count);
        while (!text.empty()) {
            const std::size_t erase =
                sequences_ ? std::string_view::npos : text.find(kEraseToLineEnd);
            written = writeText(text.substr(0, erase)) && written;
            if (erase == std::string_view::npos) break;
            eraseToLineEnd();
            text.remove_prefix(erase + kEraseToLineEnd.size());
        }
        held_.erase(0, count);
        return written;
    }

    bool writeText(std::string_view text) {
        std::wstring wide;
        while (!text.empty()) {
            std::size_t piece = std::min(text.size(), kPieceBytes);
            if (piece < text.size())
                piece = std::max<std::size_t>(wholeSequences(text.substr(0, piece)), 1);
            const int bytes = static_cast<int>(piece);
            const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
            if (length <= 0) return false;
            wide.resize(static_cast<std::size_t>(length));
            ::MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), length);
            DWORD shown = 0;
            for (std::size_t at = 0; at < wide.size(); at += shown) {
                const auto left = static_cast<DWORD>(wide.size() - at);
                if (::WriteConsoleW(console_, wide.data() + at, left, &shown, nullptr) == 0 ||
                    shown == 0) {
                    return false;
                }
            }
            text.remove_prefix(piece);
        }
        return true;
    }

    // What "\x1b[K" asks of a console that does not read it: blanks from the cursor to the end
    // of its line, the cursor staying where it is.
    void eraseToLineEnd() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(console_, &info) == 0) return;
        const SHORT left = info.dwSize.X - info.dwCursorPosition.X;
        if (left <= 0) return;
        DWORD filled = 0;
        ::FillConsoleOutputCharacterW(console_, L' ', static_cast<DWORD>(left),
                                      info.dwCursorPosition, &filled);
    }

    HANDLE console_;
    DWORD mode_;
    bool sequences_ = false;
    std::string held_;
};

struct ReplacedStream {
    std::ostream& stream;
    std::unique_ptr<ConsoleBuffer> buffer;
    std::streambuf* earlier = nullptr;

    // Onto the console when the handle is one; the stream as it was otherwise.
    ReplacedStream(std::ostream& replaced, DWORD standardHandle) : stream(replaced) {
        DWORD mode = 0;
        const HANDLE handle = ::GetStdHandle(standardHandle);
        if (!isConsole(handle, mode)) return;
        stream.flush();
        buffer = std::make_unique<ConsoleBuffer>(handle, mode);
        earlier = stream.rdbuf(buffer.get());
    }
    ReplacedStream(const ReplacedStream&) = delete;
    ReplacedStream& operator=(const ReplacedStream&) = delete;
    ~ReplacedStream() {
        if (!buffer) return;
        stream.flush();
        stream.rdbuf(earlier);
    }
};

// The C runtime's text mode would write every "\n" as "\r\n" and take a Ctrl-Z byte read for
// the end of the input: both would change what scripts get from the Linux build.
void carryBytesUnchanged() {
    for (FILE* stream : {stdin, stdout, stderr}) {
        const int descriptor = ::_fileno(stream);
        if (descriptor >= 0) ::_setmode(descriptor, _O_BINARY);
    }
}

}  // namespace

struct ConsoleStreams::Replaced {
    bool binary = (carryBytesUnchanged(), true);
    ReplacedStream output{std::cout, STD_OUTPUT_HANDLE};
    ReplacedStream error{std::cerr, STD_ERROR_HANDLE};
};

ConsoleStreams::ConsoleStreams() : replaced_(std::make_unique<Replaced>()) {}

ConsoleStreams::~ConsoleStreams() = default;

}  // namespace recolor
