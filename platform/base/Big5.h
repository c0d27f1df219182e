#pragma once
#include <cstddef>
#include <string>

class QString;

// The program holds all its text as code page 950 (Big5) bytes. These two functions are the
// only crossing into Qt's Unicode strings.

// Decodes Big5 bytes. A byte sequence that forms no character (a lone lead byte, a lead byte
// followed by a byte that cannot trail it) becomes U+FFFD, never an error.
QString Big5ToQString(const char* bytes);

// Encodes to Big5; a character that code page 950 cannot hold becomes "?".
std::string QStringToBig5(const QString& text);

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a character
// boundary: a lead byte (0x81 to 0xFE) and the byte after it are one character.
std::size_t Big5PrefixLength(const std::string& text, std::size_t limit);

// Encodes UTF-8 text (a command line's) to Big5; a character code page 950 cannot hold
// becomes "?", and `lossless` (when given) tells whether none did.
std::string Utf8ToBig5(const std::string& utf8, bool* lossless = nullptr);

// Decodes Big5 to UTF-8 (for messages and files meant for people).
std::string Big5ToUtf8(const std::string& big5);
