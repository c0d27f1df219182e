#pragma once

// Texts more than one show draws, Big5 bytes.
inline constexpr char kSnow[] = "\xb3\xb7";    // 雪
inline constexpr char kFlower[] = "\xaa\xe1";  // 花
