#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace recolor {

// A failure to read or write a picture. what() is the UTF-8 text the user is shown.
class PictureFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kReadErrorMessage = "ストリームからの読み取りエラー";
inline constexpr const char* kWriteErrorMessage = "ストリームへの書き込みエラー";
inline constexpr const char* kInvalidBitmapMessage = "ビットマップ画像が無効です";
// Memory that cannot be had: the system's error 8, not enough memory.
inline constexpr const char* kOutOfMemoryMessage =
    "システム エラー。コード: 8。\r\nこのコマンドを実行するのに十分な記憶域がありません。";

// A file of a picture format recolor knows by its first bytes but does not read: the format's
// name, then this.
inline constexpr const char* kUnsupportedFormatSuffix = " 画像には対応していません";

// A picture to be written in a format recolor only reads: the format's name, then this.
inline constexpr const char* kUnwritableFormatSuffix = " 画像の書き込みには対応していません";

// A picture larger than a limit recolor-cli was given or that of the format it is to be
// written in: the text before and after the number.
inline constexpr const char* kTooManyPixelsPrefix = "画像のピクセル数が上限の ";
inline constexpr const char* kTooManyPixelsSuffix = " を超えています";
inline constexpr const char* kSideLimitInfix = " 画像の幅と高さは ";
inline constexpr const char* kSideLimitSuffix = " ピクセルまでです";

// An animation or any other file of several pictures, which would otherwise be converted as its
// first one alone.
inline constexpr const char* kSeveralPicturesMessage =
    "複数の画像を含むファイルには対応していません";

// The one way to say that memory ran out, for readers, writers and the libraries' callbacks
// alike: PictureFileError with the out-of-memory message.
[[noreturn]] void failOutOfMemory();

// The user's message for a failure: the text of a PictureFileError or of any other
// std::exception (the innermost non-empty one of a nested chain), and the out-of-memory
// message for std::bad_alloc wherever it came from. What is not a std::exception is thrown
// on. The window's error box and recolor-cli both show failures through this.
std::string userMessage(const std::exception_ptr& failure);

}  // namespace recolor
