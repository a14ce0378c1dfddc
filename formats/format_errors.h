#pragma once

#include <string>
#include <string_view>

#include "picture/errors.h"

// The messages of the format layer: what the readers and writers of picture files say about a
// file beside the read, write and out-of-memory failures every layer shares. Each is thrown as
// PictureFileError, and shown as it is.
namespace recolor {

// What the BMP reader says of bytes that are no picture, as the window says it. recolor-cli
// shows it too for a BMP file and for a file whose first bytes name no format: both are read
// by the window's BMP rules.
inline constexpr const char* kInvalidBitmapMessage = "ビットマップ画像が無効です";

// A file of another format that its library refuses: the format's name, this, then the
// library's own reason, so that one broken file is told from another.
inline constexpr const char* kUndecodableInfix = " 画像を読み込めません: ";

// The failure with that message, a type of its own so that another library may be tried.
class UndecodableFile : public PictureFileError {
  public:
    using PictureFileError::PictureFileError;
};

// The reason may quote the file's own bytes (a chunk's name, a tag's value): anything beyond
// printable ASCII becomes "?", so that no control character reaches a terminal or a report.
[[noreturn]] inline void failUndecodable(std::string_view format, std::string_view reason) {
    std::string message(format);
    message += kUndecodableInfix;
    if (reason.empty()) reason = "unknown error";
    for (const char c : reason) message += c >= ' ' && c <= '~' ? c : '?';
    throw UndecodableFile(message);
}

// A file of a picture format recolor knows by its first bytes but does not read: the format's
// name, then this.
inline constexpr const char* kUnsupportedFormatSuffix = " 画像には対応していません";

// A picture to be written in a format recolor only reads: the format's name, then this.
inline constexpr const char* kUnwritableFormatSuffix = " 画像の書き込みには対応していません";

// A file or an output of a format that this build has no codec for (the Windows one has BMP's
// alone): the format's name, then this.
inline constexpr const char* kBmpOnlyBuildSuffix =
    " 画像には対応していません (この版で読み書きできるのは BMP ファイルだけです)";

// A picture larger than a limit recolor-cli was given or that of the format it is to be
// written in: the text before and after the number.
inline constexpr const char* kTooManyPixelsPrefix = "画像のピクセル数が上限の ";
inline constexpr const char* kTooManyPixelsSuffix = " を超えています";
inline constexpr const char* kSideLimitInfix = " 画像の幅と高さは ";
inline constexpr const char* kSideLimitSuffix = " ピクセルまでです";

// A JPEG file that libjpeg decoded whole with a warning: this, then libjpeg's own words.
inline constexpr const char* kJpegWarningPrefix = "警告: JPEG 画像に不備があります: ";

// An animation or any other file of several pictures, which would otherwise be converted as its
// first one alone.
inline constexpr const char* kSeveralPicturesMessage =
    "複数の画像を含むファイルには対応していません";

}  // namespace recolor
