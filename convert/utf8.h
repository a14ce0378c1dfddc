#pragma once

#include <string>
#include <string_view>

namespace recolor {

// UTF-16 text as UTF-8. A lone surrogate, which a field may hold, becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

}  // namespace recolor
