#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes `width` x `height` pixels (0x00RRGGBB, rows top first) as a PNG file; false when the
// file cannot be written.
bool WritePng(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path);

// The bytes of a PNG file of `width` x `height` pixels (0x00RRGGBB, rows `stride` pixels
// apart, top first), lightly compressed: recordings write hundreds of frames, and speed
// matters more than bytes. Empty when the pixels cannot be encoded.
std::string EncodePng(const std::uint32_t* pixels, int width, int height, int stride);

// Reads a PNG file into pixels as above; false when it cannot be read.
bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height);
