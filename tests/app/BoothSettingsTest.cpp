#include "app/BoothSettings.h"
#include "app/SettingsReload.h"
#include "main_form/MainForm.h"

#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class BoothSettingsFiles : public TempFolderTest {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    std::optional<BoothSettings> Load(const std::string& system, const std::string& user,
                                      const std::vector<std::string>& args = {})
    {
        error.clear();
        return LoadBoothSettings(SettingsFiles{Write("system.conf", system), Write("user.conf", user)}, args, error);
    }
    std::string error;
};

TEST_F(BoothSettingsFiles, GoodFilesLayeredUnderTheCommandLine)
{
    const auto settings = Load("# the hall's booths\n"
                               "zoom = 2\n"
                               "guest = 卜部長\n"
                               "fullscreen = yes\n"
                               "control-allow-host = hall.local\n",
                               "\n"
                               "  # a comment after blanks\n"
                               "zoom = 3\n"
                               "font = 全真顏體,-21,#FF0000\n"
                               "hours = mon-fri 09:00-18:00; sat 10:00-16:00\n"
                               "show=banner:2,clock\n"
                               "loop = true\n"
                               "fullscreen = off\n",
                               {"--show", "clock"});
    ASSERT_TRUE(settings) << error;
    const BoothOptions& o = settings->options;
    EXPECT_EQ(o.zoom, 3.0) << "the user's file over /etc";
    EXPECT_EQ(o.show.guest, "卜部長") << "what the user's file leaves stays";
    EXPECT_FALSE(o.fullscreen) << "a switch the user's file turns off";
    EXPECT_EQ(o.control.allowedHosts, std::vector<std::string>{"hall.local"});
    ASSERT_TRUE(o.show.font);
    EXPECT_EQ(o.show.font->height, -21);
    EXPECT_EQ(o.show.font->colour, 0x0000FFu) << "the '#' of a colour is part of the value";
    EXPECT_EQ(o.hours.ranges.size(), 2u) << "the ';' of the hours is part of the value";
    ASSERT_EQ(o.playlist.size(), 1u) << "the command line over the files";
    EXPECT_EQ(o.playlist[0].show, ShowId::Clock);
    EXPECT_TRUE(o.loop);
    const std::string printed = PrintSettings(*settings, SettingsFiles{"/etc/booth/booth.conf", "user.conf"});
    EXPECT_NE(printed.find("# from " + (dir / "user.conf").string() + ":3\nzoom = 3\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("# from the command line\nshow = clock\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("# from " + (dir / "system.conf").string() + ":3\nguest = 卜部長\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("# the default\nmessage-seconds = 5\n"), std::string::npos) << printed;
    // The window opens with Repeat checked: so the printed default says.
    EXPECT_TRUE(TForm1().chkRepeat->Checked());
    EXPECT_NE(printed.find("# the default\nrepeat = true\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("# the default\nno-repeat = false\n"), std::string::npos) << printed;
}

// Files as people write them: a byte-order mark first (Windows' Notepad writes one), CR LF line
// ends, and a setting that adds to itself given on more than one line.
TEST_F(BoothSettingsFiles, AByteOrderMarkAndWindowsLineEndsAreRead)
{
    const auto settings = Load("\xEF\xBB\xBFzoom = 2\r\nguest = 卜部長\r\n",
                               "\xEF\xBB\xBF# the hall's names\ncontrol-allow-host = a.local\ncontrol-allow-host = b.local\n");
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->options.zoom, 2.0);
    EXPECT_EQ(settings->options.show.guest, "卜部長");
    EXPECT_EQ(settings->options.control.allowedHosts, (std::vector<std::string>{"a.local", "b.local"}));
}

TEST_F(BoothSettingsFiles, AFaultNamesTheFileAndLine)
{
    std::string longTitle;  // 65 characters, one more than a title may have
    for (int i = 0; i < 65; ++i)
        longTitle += "長";
    const struct {
        std::string user;
        const char* error;  // after "user.conf:"
    } cases[] = {
        {"zoom = 2\ncolour = red\n", "2: unknown setting \"colour\""},
        {"# zoom\n\nzoom = 9\n", "3: --zoom"},
        {"hours = mon-fri 9:00-18:00\n", "1: --hours: \"mon-fri 9:00-18:00\""},
        {"fullscreen = maybe\n", "1: fullscreen is a switch: true or false, not \"maybe\""},
        {"help = true\n", "1: \"help\" cannot be set in a settings file"},
        {"zoom 2\n", "1: not a setting \"key = value\""},
        {"--zoom = 2\n", "1: unknown setting \"--zoom\""},
        {"# the title\nguest = " + longTitle + "\n", "2: --guest: the guest title is 65 characters long"},
        {"font = " + longTitle + ",-21,red\n", "1: --font: the font's face name is 65 characters long"},
        // A key given twice: which line was meant cannot be known, so neither is taken.
        {"zoom = 2\n# later\nfullscreen = true\nzoom = 3\n", "4: \"zoom\" is set twice in the file, on line 1 and on line 4"},
        {"show = banner\nshow = banner\n", "2: \"show\" is set twice in the file, on line 1 and on line 2"},
        // A mark anywhere but first is no mark.
        {"zoom = 2\n\xEF\xBB\xBF" "fullscreen = true\n", "2: unknown setting \"\xEF\xBB\xBF" "fullscreen\""},
        // Values up to 4 KiB; a longer one is refused whatever the setting.
        {"guests = " + std::string(4097, 'g') + "\n", "1: the value of \"guests\" is 4097 bytes long; a value may be at most 4096 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Load("", c.user)) << c.user;
        EXPECT_EQ(error.rfind((dir / "user.conf").string() + ":" + c.error, 0), 0u) << c.user << " -> " << error;
    }
    EXPECT_FALSE(Load("zoom = 2\n", "", {"--zoom", "fit", "--hours", "sun"}));
    EXPECT_EQ(error.rfind("--hours: \"sun\"", 0), 0u) << "the command line's errors as always: " << error;
    EXPECT_TRUE(LoadBoothSettings(SettingsFiles{(dir / "none.conf").string(), ""}, {}, error)) << "no files, no settings";
    EXPECT_TRUE(Load("", "guests = " + std::string(4096, 'g') + "\n")) << "4096 bytes are a value: " << error;
}

// A reload takes the playlist, Repeat, the guests, the font and the hours; every other changed
// setting waits for a restart, and only those are named (a setting taken out counts as changed).
TEST_F(BoothSettingsFiles, TheChangedSettingsThatWaitForARestartAreNamed)
{
    const auto started = Load("", "show = banner\nrepeat = true\nzoom = 2\ncontrol-listen = 127.0.0.1:8080\n"
                                  "mqtt = mqtt://hall:1883\nfullscreen = true\n");
    ASSERT_TRUE(started) << error;
    const auto fresh = Load("", "show = clock\nno-repeat = true\nzoom = 3\ncontrol-listen = 127.0.0.1:8081\n"
                                "mqtt = mqtt://hall:1883\nfont = 全真顏體,-21,blue\nhours = mon 09:00-10:00\n"
                                "closed = 2026-12-24\nguests = g.txt\nloop = true\n");
    ASSERT_TRUE(fresh) << error;
    EXPECT_EQ(SettingsWaitingForRestart(*started, *fresh),
              (std::vector<std::string>{"fullscreen", "zoom", "control-listen"}));
    EXPECT_TRUE(SettingsWaitingForRestart(*started, *started).empty());
}

// A file larger than any a person writes is refused as a whole, at once, in one line, and not
// read into memory: 1 MiB is taken, a byte more is not.
TEST_F(BoothSettingsFiles, AFileOverOneMebibyteIsRefusedInOneLine)
{
    std::string comment = "# " + std::string(78, '-') + "\n";
    std::string text = "zoom = 2\n";
    while (text.size() + comment.size() <= kSettingsFileMax)
        text += comment;
    text += std::string(kSettingsFileMax - text.size() - 1, '#') + "\n";
    ASSERT_EQ(text.size(), kSettingsFileMax);
    EXPECT_TRUE(Load("", text)) << error;
    EXPECT_FALSE(Load("", text + "\n"));
    EXPECT_EQ(error, (dir / "user.conf").string() + ": a settings file may hold at most 1 MiB; this one holds more");
}

// The real program: a bad file is a bad option (exit 2), and --print-settings answers without a display.
TEST_F(BoothSettingsFiles, TheProgramReadsTheUsersFile)
{
    std::filesystem::create_directories(dir / "config/booth");
    Write("config/booth/booth.conf", "zoom = 2\nhours = xyz 09:00-18:00\n");
    const std::string environment = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' ";
    Outcome bad = RunProgram(BOOTH_EXE, "--print-settings", dir, environment);
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("booth.conf:2: --hours: \"xyz 09:00-18:00\""), std::string::npos) << bad.err;
    Write("config/booth/booth.conf", "zoom = 2\n");
    Outcome good = RunProgram(BOOTH_EXE, "--print-settings --hide-cursor", dir, environment);
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_NE(good.out.find("booth.conf:1\nzoom = 2\n"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("# from the command line\nhide-cursor = true\n"), std::string::npos) << good.out;
}

}  // namespace
