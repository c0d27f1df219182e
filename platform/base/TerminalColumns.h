#pragma once
#include <cstddef>
#include <string>

// The columns a UTF-8 text takes on a terminal: one per character, two for the wide ones of
// three bytes and more (the CJK characters of titles and captions).
std::size_t TerminalColumns(const std::string& utf8);
