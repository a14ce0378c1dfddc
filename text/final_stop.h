#pragma once

#include <string>

namespace recolor {

// A message as the window's error box shows it, and recolor-cli with it: a "." is appended when
// the last character's code lies above that of "." itself, so "。" gets one while ".", "!", ")"
// and " " do not. In UTF-8 every byte of a character beyond ASCII lies above ".", so the last
// byte decides.
inline std::string withFinalStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

}  // namespace recolor
