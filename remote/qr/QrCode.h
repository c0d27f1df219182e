#pragma once
#include "remote/qr/QrModules.h"

#include <optional>
#include <string>

// `text` (bytes, as given) as a QR code of the smallest version that holds it at error
// correction level M (15 % of the code may be lost); nothing, with `error` in one line, when it
// is too long for any version.
std::optional<QrModules> EncodeQr(const std::string& text, std::string& error);

// `text` as a QR code drawn for a terminal (HalfBlockQr): what `--qr` prints to pair a phone.
std::optional<std::string> TerminalQr(const std::string& text, bool colours, std::string& error);
