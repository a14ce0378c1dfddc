#include "cli/shell_quote.h"

#include <cstdint>
#include <optional>

#include "text/utf8.h"

namespace recolor::cli {
namespace {

// Characters a terminal could act on: C0 and C1 controls, DEL and the Unicode line and
// paragraph separators.
bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// The name split into what can be shown as it is and bytes that must be escaped.
struct Piece {
    std::string_view bytes;
    bool escaped = false;
};

template <typename Visit>
void forEachPiece(std::string_view name, Visit visit) {
    std::size_t i = 0;
    while (i < name.size()) {
        const std::optional<Utf8Character> character = decodeUtf8(name, i);
        const std::size_t length = character ? character->length : 1;
        visit(Piece{name.substr(i, length), !character || isControl(character->code)});
        i += length;
    }
}

// Plain file-name characters that no shell treats specially where they stand.
bool isSafeAt(std::string_view name, std::size_t at) {
    const char c = name[at];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (std::string_view("%+,-./:@_]").find(c) != std::string_view::npos) return true;
    switch (c) {
        case '#':
        case '~':  // a comment or a home folder only at the start of a word
            return at > 0;
        case '{':
        case '}':  // a group only when standing alone
            return name.size() > 1;
        default:
            return static_cast<std::uint8_t>(c) >= 0x80;
    }
}

bool hasEscapes(std::string_view name) {
    bool escapes = false;
    forEachPiece(name, [&](const Piece& piece) { escapes = escapes || piece.escaped; });
    return escapes;
}

bool needsQuotes(std::string_view name) {
    if (hasEscapes(name)) return true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!isSafeAt(name, i)) return true;
    }
    return false;
}

// A name with a single quote reads better in double quotes, where nothing else is special.
bool fitsDoubleQuotes(std::string_view name) {
    return name.find('\'') != std::string_view::npos &&
           name.find_first_of("\"$`\\!") == std::string_view::npos && !hasEscapes(name);
}

// Each byte as a C escape: a letter where C has one, three octal digits otherwise.
void appendEscapes(std::string& out, std::string_view bytes) {
    static constexpr char kLetters[] = {'a', 'b', 't', 'n', 'v', 'f', 'r'};
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        out += '\\';
        if (byte >= '\a' && byte <= '\r') {
            out += kLetters[byte - '\a'];
            continue;
        }
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
}

std::string singleQuoted(std::string_view name) {
    std::string out = "'";
    bool inEscape = false;  // inside an open $'...' rather than '...'
    forEachPiece(name, [&](const Piece& piece) {
        if (piece.escaped) {
            if (!inEscape) out += "'$'";
            inEscape = true;
            appendEscapes(out, piece.bytes);
            return;
        }
        if (inEscape) out += '\'';
        if (piece.bytes == "'") {
            out += inEscape ? "\\''" : "'\\''";
        } else {
            if (inEscape) out += '\'';
            out += piece.bytes;
        }
        inEscape = false;
    });
    out += '\'';
    return out;
}

}  // namespace

std::string controlsEscaped(std::string_view text) {
    std::string out;
    forEachPiece(text, [&](const Piece& piece) {
        if (piece.escaped) {
            appendEscapes(out, piece.bytes);
        } else {
            out += piece.bytes;
        }
    });
    return out;
}

std::string shellEscaped(std::string_view name) {
    if (name.empty()) return "''";
    if (!needsQuotes(name)) return std::string(name);
    if (fitsDoubleQuotes(name)) return "\"" + std::string(name) + "\"";
    return singleQuoted(name);
}

std::string namesQuoted(std::string_view message, const std::vector<std::string>& names) {
    std::string out;
    std::string plain;
    std::size_t at = 0;
    while (at < message.size()) {
        // The longest name wins, so that a folder does not cut a path inside it in two.
        const std::string* found = nullptr;
        for (const std::string& name : names) {
            if (!name.empty() && (found == nullptr || name.size() > found->size()) &&
                message.substr(at).starts_with(name)) {
                found = &name;
            }
        }
        if (found == nullptr) {
            plain += message[at];
            ++at;
            continue;
        }
        out += controlsEscaped(plain);
        plain.clear();
        out += shellEscaped(*found);
        at += found->size();
    }
    return out + controlsEscaped(plain);
}

}  // namespace recolor::cli
