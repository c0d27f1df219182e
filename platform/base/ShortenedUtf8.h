#pragma once
#include <cstddef>
#include <string>

// A UTF-8 text cut to at most `bytes` bytes at a character's start, "…" marking the cut (so a
// cut text takes up to three bytes more); a text within the bound comes back as it is.
std::string ShortenedUtf8(std::string text, std::size_t bytes);
