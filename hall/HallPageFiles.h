#pragma once
#include "remote/http/ControlPageFiles.h"

#include <span>

// The hall page's own files (hall/page), built into booth-hall: the only files its server serves.
std::span<const ControlPageFile> HallPageFiles();
