#pragma once

#include <stdexcept>
#include <string>

namespace recolor {

// A failure to read or write a picture file. what() is the UTF-8 text the user is shown.
class PictureFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kReadErrorMessage = "ストリームからの読み取りエラー";
inline constexpr const char* kWriteErrorMessage = "ストリームへの書き込みエラー";
inline constexpr const char* kInvalidBitmapMessage = "ビットマップ画像が無効です";
// A pixel store that cannot be made: the system's error 8, not enough memory.
inline constexpr const char* kOutOfMemoryMessage =
    "システム エラー。コード: 8。\r\nこのコマンドを実行するのに十分な記憶域がありません。";

// A message as the error box shows it, and recolor-cli with it: a "." is appended when the last
// character's code lies above that of "." itself, so "。" gets one while ".", "!", ")" and " "
// do not. In UTF-8 every byte of a character beyond ASCII lies above ".", so the last byte
// decides.
inline std::string withFinalStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

}  // namespace recolor
