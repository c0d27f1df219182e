#pragma once
#include <span>
#include <string_view>

// The control page's own files, built into the program: the only files its server serves.
struct ControlPageFile {
    const char* path;         // "/", "/page.js", "/page.css"
    const char* contentType;  // with its character set
    std::string_view contents;
};

std::span<const ControlPageFile> ControlPageFiles();
