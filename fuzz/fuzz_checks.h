#pragma once

#include <cstdlib>
#include <cstring>

#include "formats/format_errors.h"

namespace recolor::fuzz {

// A broken expectation ends the run as a crash, so that the fuzzer keeps the input.
inline void require(bool condition) {
    if (!condition) std::abort();
}

// Whether a reader's failure carries one of the messages a user may see for a bad file.
inline bool isUsersMessage(const char* message) {
    for (const char* known :
         {kReadErrorMessage, kInvalidBitmapMessage, kOutOfMemoryMessage, kSeveralPicturesMessage}) {
        if (std::strcmp(message, known) == 0) return true;
    }
    const std::size_t length = std::strlen(message);
    const std::size_t suffix = std::strlen(kUnsupportedFormatSuffix);
    if (length > suffix && std::strcmp(message + length - suffix, kUnsupportedFormatSuffix) == 0) {
        return true;
    }
    // A library's refusal: a format's name, the infix, then a reason.
    const char* infix = std::strstr(message, kUndecodableInfix);
    return infix != nullptr && infix != message && infix[std::strlen(kUndecodableInfix)] != '\0';
}

// Whether a writer's refusal carries one of the messages a user may see for a failed write.
inline bool isWritersMessage(const char* message) {
    return std::strcmp(message, kWriteErrorMessage) == 0 ||
           std::strcmp(message, kOutOfMemoryMessage) == 0;
}

}  // namespace recolor::fuzz
