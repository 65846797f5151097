// Turns the bytes of names, keys and texts (code page 932) into UTF-8 that is
// safe to put on a terminal, one line per entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorv::text {

// Converts code page 932 to UTF-8 character by character. A character that
// does not convert shows as "\xNN" per byte (lowercase hex) and the rest still
// converts:
//   - a lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte
//     (0x40-0x7E, 0x80-0xFC) is one character; if the pair has no mapping,
//     both bytes are escaped;
//   - a lead byte at the end or before a byte that cannot trail is escaped
//     alone, and the next byte is read afresh;
//   - any other byte of 0x80 or more converts alone or is escaped.
// Control bytes 0x00-0x1F and 0x7F are escaped too, so that no text can send
// terminal escape sequences or break the line format. A backslash stays as it
// is; other ASCII passes through unchanged.
std::string ToTerminalText(std::string_view cp932);

// A text as `qorv get` prints it: converted as ToTerminalText converts,
// except that newlines and tabs stay as they are, so that a text of several
// lines shows as its lines. Neither byte can be part of a two-byte
// character.
std::string ToLinesText(std::string_view cp932);

// A text as it is typed to give back exactly its bytes, for a form that
// edits it: as ToLinesText, except that a character whose UTF-8 form does
// not convert back to the same bytes (the NEC and IBM copies of one symbol)
// is escaped too. Every "\xNN" it writes stands for a byte that no typing
// gives back; escaped says whether there is one, so that the form can say
// that such a text, once changed, is saved as typed.
std::string ToTypedText(std::string_view cp932, bool& escaped);

// A section name or key as the tool shows it, so that two different names
// never show the same: the whole name (zero bytes included), converted as
// ToTerminalText converts, except that a character whose UTF-8 form does not
// convert back to the same bytes (the NEC and IBM copies of one symbol) is
// escaped too, and a backslash that would otherwise start something read as
// an escape (one written before "x" or before another backslash) is doubled:
// "C:\dir" stays as it is, the four characters "\x41" show as "\\x41".
std::string ToNameText(std::string_view cp932);

// Appends "\xNN", the byte in two lowercase hex digits.
void AppendByteEscape(std::string& out, std::uint8_t byte);

}  // namespace qorv::text
