// The show options' texts from outside: guest titles and font faces.
#include "control/ShowOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Times(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// A title or a face is counted in characters, not bytes: 64 of them are taken however many
// bytes each takes, and one more is refused whole, saying how long it was.
TEST(TitlesAndFaces, AtMostSixtyFourCharactersWhateverTheirBytesAndNoNul)
{
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // what follows "the guest title " / "the font's face name "; null: taken
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"64 letters", Times("a", 64), nullptr},
        {"65 letters", Times("a", 65), "is 65 characters long; it may be at most 64"},
        {"64 Chinese characters (192 bytes)", Times("長", 64), nullptr},
        {"65 Chinese characters", Times("長", 65), "is 65 characters long; it may be at most 64"},
        {"64 characters of four bytes each", Times("😀", 64), nullptr},
        {"63 Chinese characters and two letters", Times("長", 63) + "ab", "is 65 characters long; it may be at most 64"},
        {"empty", "", nullptr},
        // Taken, the text would end at the NUL wherever it is drawn.
        {"a NUL inside", "卜\0部長"s, "holds a NUL character (U+0000)"},
        {"a NUL alone", "\0"s, "holds a NUL character (U+0000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = TitleError(c.text), face = FaceError(c.text);
        EXPECT_EQ(title.empty(), !c.refusal) << title;
        EXPECT_EQ(face.empty(), !c.refusal) << face;
        if (c.refusal) {
            EXPECT_EQ(title, "the guest title "s + c.refusal);
            EXPECT_EQ(face, "the font's face name "s + c.refusal);
        }
        const bool taken = !c.refusal;
        std::string error;
        if (!c.text.empty()) {
            EXPECT_EQ(ParseFontSpec(c.text + ",-21,red", error).has_value(), taken) << error;
        }
    }
}

}  // namespace
