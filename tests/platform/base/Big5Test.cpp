/*
 * Converts between Big5 bytes and QString in both directions, with emphasis on input that has no
 * proper counterpart. Undecodable bytes turn into U+FFFD and unencodable characters into question
 * marks, so neither direction fails outright.
 */
#include "platform/base/Big5.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(Big5, DecodesCharactersAndLatinMixed)
{
    EXPECT_EQ(Big5ToQString("\xb9\x71\xbe\xf7 ABC"), QString::fromUtf8("電機 ABC"));
    EXPECT_EQ(Big5ToQString("\xa5\x5c\xaf\xe0"), QString::fromUtf8("功能"));  // a backslash trail byte
    EXPECT_EQ(Big5ToQString(""), QString());
    EXPECT_EQ(Big5ToQString(nullptr), QString());
}

TEST(Big5, BrokenSequencesBecomeReplacementCharacters)
{
    const QChar replacement(0xFFFD);
    EXPECT_EQ(Big5ToQString("\xb9"), QString(replacement));            // lone lead byte
    EXPECT_EQ(Big5ToQString("A\xb9"), QString("A") + replacement);      // lead byte at the end
    // The space is no valid trail byte, so it must survive as a character of its own and not be
    // swallowed with the broken lead byte.
    EXPECT_EQ(Big5ToQString("\xb9 B").right(2), QString(" B"));         // lead byte before a space
    EXPECT_TRUE(Big5ToQString("\xb9 B").startsWith(replacement));
}

TEST(Big5, EncodesWithQuestionMarksForWhatBig5CannotHold)
{
    EXPECT_EQ(QStringToBig5(QString::fromUtf8("來賓們")), std::string("\xa8\xd3\xbb\xab\xad\xcc"));
    EXPECT_EQ(QStringToBig5(QString::fromUtf8("cBoxGuest")), "cBoxGuest");
    // The emoji takes two UTF-16 units in a QString but must give one question mark, not two.
    EXPECT_EQ(QStringToBig5(QString::fromUtf8("aé😀b")), "a??b");
}

TEST(Big5, BrokenTextDrawsWithoutCrashing)
{
    WhiteCanvas w(60, 40);
    w.canvas.Font.SetHeight(-20);
    // Only the width has a checked result; the drawing call just has to return. Alone, 0x71 is
    // simply the letter q.
    for (const char* text : {"\xb9", "\x71", "\xff", "\xb9\x20", "\x80\x80"}) {
        EXPECT_GE(w.canvas.TextWidth(text), 0);
        w.canvas.TextOut(5, 5, text);
    }
}

}  // namespace
