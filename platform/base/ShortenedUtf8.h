#pragma once
#include <cstddef>
#include <string>

// A UTF-8 text cut to at most `bytes` bytes at a character's start, `mark` after the cut (so a
// cut text takes up to the mark's bytes more); a text within the bound comes back as it is.
std::string ShortenedUtf8(std::string text, std::size_t bytes, const char* mark = "…");
