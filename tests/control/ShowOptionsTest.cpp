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
TEST(TitlesAndFaces, AtMostSixtyFourCharactersWhateverTheirBytes)
{
    struct Case {
        const char* name;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"64 letters", Times("a", 64), true},
        {"65 letters", Times("a", 65), false},
        {"64 Chinese characters (192 bytes)", Times("長", 64), true},
        {"65 Chinese characters", Times("長", 65), false},
        {"64 characters of four bytes each", Times("😀", 64), true},
        {"63 Chinese characters and two letters", Times("長", 63) + "ab", false},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = TitleError(c.text), face = FaceError(c.text);
        EXPECT_EQ(title.empty(), c.taken) << title;
        EXPECT_EQ(face.empty(), c.taken) << face;
        if (!c.taken) {
            EXPECT_EQ(title.rfind("the guest title is 65 characters long; it may be at most 64", 0), 0u) << title;
            EXPECT_EQ(face.rfind("the font's face name is 65 characters long", 0), 0u) << face;
        }
        std::string error;
        if (!c.text.empty()) {
            EXPECT_EQ(ParseFontSpec(c.text + ",-21,red", error).has_value(), c.taken) << error;
        }
    }
}

}  // namespace
