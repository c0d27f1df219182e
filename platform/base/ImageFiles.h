#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes `width` x `height` pixels (0x00RRGGBB, rows top first) as a PNG file; false when the
// file cannot be written.
bool WritePng(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path);

// Reads a PNG file into pixels as above; false when it cannot be read.
bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height);
