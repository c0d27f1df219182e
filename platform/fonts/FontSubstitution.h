#pragma once

// Maps the face names the program asks for (Windows faces) to installed free faces through
// Qt's substitution table. A face missing on the system still falls back through fontconfig.
void InstallFontSubstitutions();
