#include "remote/qr/QrCode.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

std::optional<QrModules> EncodeQr(const std::string& text, std::string& error)
{
    // Version 0: the smallest that holds the text; 8-bit mode keeps the text's case and bytes.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                          QRcode_free);
    if (!code) {
        error = "cannot draw a QR code of " + std::to_string(text.size()) + " bytes: " +
                (errno == ERANGE ? std::string("too long for any QR code") : std::strerror(errno));
        return std::nullopt;
    }
    QrModules modules;
    modules.size = code->width;
    modules.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    // Each module is a byte whose lowest bit is its colour (1: dark); the others say what part
    // of the code it belongs to.
    for (std::size_t i = 0; i < modules.dark.size(); ++i)
        modules.dark[i] = code->data[i] & 1;
    return modules;
}

std::optional<std::string> TerminalQr(const std::string& text, bool colours, std::string& error)
{
    const std::optional<QrModules> modules = EncodeQr(text, error);
    if (!modules)
        return std::nullopt;
    return HalfBlockQr(*modules, colours);
}
