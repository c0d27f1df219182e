#pragma once
#include "platform/forms/FormSnapshot.h"

#include <cstddef>
#include <string>

// A small picture of a snapshot for a page that shows many booths at once: JPEG, at most
// `width` pixels wide (never wider than the copy) with the copy's proportions, and at most
// `maxBytes` long. The quality steps down (80, 65, 50, 35, 20) until it fits, and then the
// width is halved, down to 40 pixels. Empty for an empty copy, or when even that does not fit.
std::string SnapshotThumbnail(const PixelCopy& copy, int width, std::size_t maxBytes);
