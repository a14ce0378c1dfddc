#include <locale.h>
#include <wchar.h>

#include "text/character_width.h"

namespace recolor {
namespace {

// wcwidth answers for the calling thread's locale; the program runs in the "C" one, which knows
// no wide characters, so the widths come from the built-in UTF-8 locale instead.
class Utf8Widths {
  public:
    Utf8Widths() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
    ~Utf8Widths() {
        if (locale_ != nullptr) ::freelocale(locale_);
    }
    Utf8Widths(const Utf8Widths&) = delete;
    Utf8Widths& operator=(const Utf8Widths&) = delete;

    std::size_t of(char32_t code) const {
        if (locale_ == nullptr || code < 0x80) return 1;
        const locale_t previous = ::uselocale(locale_);
        const int width = ::wcwidth(static_cast<wchar_t>(code));
        ::uselocale(previous);
        return width < 0 ? 1 : static_cast<std::size_t>(width);
    }

  private:
    locale_t locale_;
};

}  // namespace

std::size_t terminalColumnsOf(char32_t code) {
    static const Utf8Widths widths;
    return widths.of(code);
}

}  // namespace recolor
