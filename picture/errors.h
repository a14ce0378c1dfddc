#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace recolor {

// A failure to read or write a picture. what() is the UTF-8 text the user is shown. The
// messages here are those every layer that reads or writes raises; the file formats' own
// belong to the format layer.
class PictureFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kReadErrorMessage = "ストリームからの読み取りエラー";
inline constexpr const char* kWriteErrorMessage = "ストリームへの書き込みエラー";
// Memory that cannot be had: the system's error 8, not enough memory.
inline constexpr const char* kOutOfMemoryMessage =
    "システム エラー。コード: 8。\r\nこのコマンドを実行するのに十分な記憶域がありません。";

// The one way to say that memory ran out, for readers, writers and the libraries' callbacks
// alike: PictureFileError with the out-of-memory message.
[[noreturn]] void failOutOfMemory();

// The user's message for a failure: the text of a PictureFileError or of any other
// std::exception (the innermost non-empty one of a nested chain), and the out-of-memory
// message for std::bad_alloc wherever it came from. What is not a std::exception is thrown
// on. The window's error box and recolor-cli both show failures through this.
std::string userMessage(const std::exception_ptr& failure);

}  // namespace recolor
