#include "platform/base/Big5.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

QString Big5ToQString(const char* bytes)
{
    if (bytes == nullptr || *bytes == '\0')
        return QString();
    // A stateless decoder drops an incomplete character at the very end. A space, which can
    // never trail a lead byte, is appended so that such a character becomes U+FFFD like any
    // other broken sequence, and is taken off again afterwards.
    static QStringDecoder decoder("windows-950", QStringConverter::Flag::Stateless);
    QByteArray input(bytes);
    input.append(' ');
    QString decoded = decoder.decode(input);
    decoded.chop(1);
    return decoded;
}

std::string QStringToBig5(const QString& text)
{
    static QStringEncoder encoder("windows-950", QStringConverter::Flag::Stateless);
    QByteArray encoded = encoder.encode(text);
    return std::string(encoded.constData(), size_t(encoded.size()));
}

std::size_t Big5PrefixLength(const std::string& text, std::size_t limit)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[end]);
        const std::size_t length = (lead >= 0x81 && lead <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        if (end + length > limit)
            break;
        end += length;
    }
    return end;
}

std::string Utf8ToBig5(const std::string& utf8, bool* lossless)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string encoded = QStringToBig5(text);
    if (lossless) {
        // Every "?" that did not come from a "?" stands for a character Big5 cannot hold.
        *lossless = std::count(encoded.begin(), encoded.end(), '?') == text.count(QLatin1Char('?'));
    }
    return encoded;
}

std::string Big5ToUtf8(const std::string& big5) { return Big5ToQString(big5.c_str()).toStdString(); }
