#pragma once

#include <string>

#include "picture/errors.h"

// The error of a save that cannot create its file, for each system's part of the safe save.
namespace recolor {

// "ファイル "<path>" を作成できません。<cause>"; `failedPath` is where the system failed,
// which may differ from the path the user named.
PictureFileError createError(const std::string& path, int errorCode, const std::string& failedPath);
inline PictureFileError createError(const std::string& path, int errorCode) {
    return createError(path, errorCode, path);
}

}  // namespace recolor
