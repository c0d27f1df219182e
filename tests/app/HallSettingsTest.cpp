/*
 * Follows settings from the hall to the booth. PushedSettingsMessage turns a settings file into
 * JSON, ReadPushedSettings takes such a message apart, HallSettingsStore keeps a layer per topic
 * in a state folder and merges them, and LoadBoothSettings puts the result between the booth's
 * files and its command line. A store picks up earlier state through Load; Receive and Settle then
 * change the layers and write them down. The tests work on files in a temporary folder and need no
 * broker.
 */
#include "app/BoothSettings.h"
#include "app/HallSettingsStore.h"
#include "app/OptionTable.h"
#include "app/PushedSettings.h"
#include "platform/base/Big5.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using Json = nlohmann::json;

// The topics from the weakest layer to the strongest: all booths, the group east, the booth b1
// itself.
const std::string kAll = "booth/all/settings";
const std::string kEast = "booth/group/east/settings";
const std::string kOwn = "booth/b1/settings";

class HallSettings : public TempFolderTest {
protected:
    // Replaces a file of the same name. The temporary stream closes at the end of its statement,
    // so the text is in the file before the path is returned.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // A null guests leaves the key out of the message, which is not the same as sending an empty
    // list.
    static std::string Pushed(const Json& settings, const Json& guests = nullptr)
    {
        Json message{{"id", "hall-1"}, {"sent", "2026-12-18T10:00:00Z"}, {"settings", settings}};
        if (!guests.is_null())
            message["guests"] = guests;
        return message.dump();
    }
    // The value a setting of the store has, with where it came from; empty when it has none.
    static std::string Value(const std::vector<Setting>& settings, const std::string& key, std::string* from = nullptr)
    {
        // Option names carry the two dashes, the keys of files and messages do not. Without a
        // match, from keeps what it had.
        for (const Setting& setting : settings)
            if (setting.option->name == "--" + key) {
                if (from)
                    *from = setting.from;
                return setting.value;
            }
        return {};
    }
};

// booth-hall reads a settings file and sends what the hall may push, the guests' titles in place
// of their file; a key it may not push, or a file it cannot read, is an error before anything goes.
TEST_F(HallSettings, TheHallSendsTheSettingsItMayPushWithTheGuestsThemselves)
{
    // A blank line and spaces around a title: neither may reach the two titles sent.
    Write("guests.txt", "卜部長\n\n  王教授  \n");
    const std::string file = Write("hall.conf",
                                   "hours = mon-fri 09:00-18:00\n"
                                   "show = banner:2,clock\n"
                                   "loop = yes\n"
                                   "font = 全真顏體,-21,red\n"
                                   "guests = guests.txt\n");
    std::string error;
    const auto message = PushedSettingsMessage(file, "hall-7", *ParseIsoInstant("2026-12-18T10:00:00Z"), error);
    ASSERT_TRUE(message) << error;
    const Json sent = Json::parse(*message);
    EXPECT_EQ(sent["id"], "hall-7");
    EXPECT_EQ(sent["settings"]["hours"], "mon-fri 09:00-18:00");
    // The file's yes becomes a JSON boolean, the form in which the booth takes a switch; the
    // string "yes" is refused in the next test.
    EXPECT_EQ(sent["settings"]["loop"], true);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sent["guests"], (Json{"卜部長", "王教授"})) << "the titles, read beside the settings file";
    // The titles travel beside the settings, not in them: a path on the hall's machine would mean
    // nothing on the booth, which refuses a guests key in there.
    EXPECT_FALSE(sent["settings"].contains("guests"));

    // In turn: two keys the hall may not push, a guests file that is not there, a value that does
    // not parse, and a file without settings.
    for (const char* bad : {"zoom = 2\n", "mqtt = mqtt://elsewhere:1883\n", "guests = missing.txt\n", "hours = whenever\n", "# nothing\n"}) {
        error.clear();
        EXPECT_FALSE(PushedSettingsMessage(Write("bad.conf", bad), "hall-7", Instant{}, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    EXPECT_FALSE(PushedSettingsMessage((dir / "none.conf").string(), "hall-7", Instant{}, error)) << "a missing file";
}

// The booth takes what it can of a message and names the rest; a message that is no settings at
// all is refused whole.
TEST_F(HallSettings, TheBoothTakesEachGoodSettingAndNamesTheRefusedOnes)
{
    std::string error;
    // Just show and loop are good. zoom may not be pushed, the font's colour is unknown, hours is
    // a number and repeat a string where a boolean is due. guests fails twice, as a path among the
    // settings and as a list of titles.
    const auto read = ReadPushedSettings(Pushed({{"show", "clock"},
                                                 {"loop", true},
                                                 {"zoom", "2"},
                                                 {"font", "全真顏體,-21,nosuchcolour"},
                                                 {"hours", 9},
                                                 {"repeat", "yes"},
                                                 {"guests", "/etc/passwd"}},
                                                Json{"卜部長", "😀"}),
                                         error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->id, "hall-1");
    // In the order of the JSON object's sorted keys, so loop comes before show although it was
    // written second. The boolean arrives as the text a settings file would have.
    EXPECT_EQ(read->settings,
              (std::vector<std::pair<std::string, std::string>>{{"loop", "true"}, {"show", "clock"}}));
    std::string refused;
    // Keeps what stands before the first colon of a reason, the setting's name.
    for (const std::string& why : read->refused)
        refused += why.substr(0, why.find(':')) + " ";
    EXPECT_EQ(refused, "font guests hours repeat zoom guests ") << "each named; the list of titles refused whole";
    // The one title without Big5 codes costs the list its good title too.
    EXPECT_TRUE(read->guests.empty());

    // The reader refuses an empty text, while the store's Receive takes it as a withdrawal.
    for (const char* bad : {"", "[]", "{\"settings\": 1}", "{\"id\":\"x\"}", "{\"settings\":{}"}) {
        error.clear();
        EXPECT_FALSE(ReadPushedSettings(bad, error)) << bad;
    }
    // The value alone has 70 * 1024 = 71680 bytes: a message that is too long is refused whole,
    // not setting by setting.
    EXPECT_FALSE(ReadPushedSettings(Pushed({{"hours", std::string(70 * 1024, 'x')}}), error)) << "over the bound";

    // Thousands of keys, a huge key and a huge value refused: a few named, each line short, the
    // rest counted, so the status and the event that carry them stay small.
    Json many = Json::object();
    for (int i = 0; i < 2000; ++i) {
        std::string key = "k";
        key += std::to_string(i);
        many[key] = i;
    }
    // Sorted, the capital K comes before hours and hours before k0, so these two are among the few
    // that get named; repeating either long text in full would break the limit of 3000 bytes
    // below. The whole message has about 56,000 bytes, less than the one refused above.
    many[std::string(16000, 'K')] = 1;
    many["hours"] = std::string("mon ").append(16000, '9');
    const auto flood = ReadPushedSettings(Pushed(many), error);
    ASSERT_TRUE(flood) << error;
    // 2000 + 1 + 1 = 2002 settings are refused: eight are named and the ninth line counts the
    // other 1994.
    ASSERT_EQ(flood->refused.size(), 9u);
    EXPECT_EQ(flood->refused.back(), "and 1994 more settings not taken");
    std::size_t bytes = 0;
    for (const std::string& why : flood->refused)
        bytes += why.size();
    EXPECT_LT(bytes, 3000u);
}

// The layers: all booths' under a group's under the booth's own, each key from the strongest
// that gives it; kept across a restart; withdrawn by an empty message, or by the broker no longer
// holding it after a connection.
TEST_F(HallSettings, LayersOfAllGroupAndOwnKeptAcrossRestartsUntilWithdrawn)
{
    const std::vector<std::string> topics{kAll, kEast, kOwn};
    HallSettingsStore store((dir / "state").string(), topics);
    std::string error;
    ASSERT_TRUE(store.Load(error)) << "no file yet: no layer";
    EXPECT_TRUE(store.Receive(kAll, Pushed({{"show", "clock"}, {"font", "細明體,-16,blue"}}, Json{"卜部長"})).changed);
    EXPECT_TRUE(store.Receive(kEast, Pushed({{"show", "banner:3"}})).changed);
    // zoom is refused while hours still applies, so the layer changes and the refusal is kept with
    // it.
    const auto own = store.Receive(kOwn, Pushed({{"hours", "mon-sun 10:00-12:00"}, {"zoom", "3"}}));
    EXPECT_TRUE(own.changed);
    EXPECT_EQ(own.applied, std::vector<std::string>{"hours"});
    ASSERT_EQ(own.refused.size(), 1u);
    EXPECT_FALSE(store.Receive(kOwn, Pushed({{"hours", "mon-sun 10:00-12:00"}, {"zoom", "3"}})).changed)
        << "the retained message again at a new connection";
    EXPECT_FALSE(store.Receive("booth/group/west/settings", Pushed({{"show", "falling"}})).changed) << "not a topic it takes";

    std::string from;
    // Two layers give show, and the group's wins; font and guests come from all booths' layer and
    // hours from the booth's own.
    std::vector<Setting> settings = store.Settings(error);
    EXPECT_EQ(Value(settings, "show", &from), "banner:3");
    EXPECT_EQ(from, "the hall (" + kEast + ")") << "the group's over all booths'";
    EXPECT_EQ(Value(settings, "font"), "細明體,-16,blue");
    EXPECT_EQ(Value(settings, "hours"), "mon-sun 10:00-12:00");
    // The guests option takes a file, so the value is the path of one that the store has written
    // the pushed titles to.
    std::ifstream guests(Value(settings, "guests"));
    std::string title;
    std::getline(guests, title);
    EXPECT_EQ(title, "卜部長") << "the titles in a file of the state folder";
    EXPECT_EQ(store.From(), topics);
    ASSERT_EQ(store.Refused().size(), 1u);
    EXPECT_EQ(store.Refused()[0].rfind(kOwn + ": zoom", 0), 0u) << store.Refused()[0];

    // Nothing was saved explicitly before this, so Receive itself must have written the layers to
    // the folder.
    HallSettingsStore restarted((dir / "state").string(), topics);
    ASSERT_TRUE(restarted.Load(error)) << error;
    EXPECT_EQ(Value(restarted.Settings(error), "show"), "banner:3") << "kept across a restart";

    // An empty retained message is how MQTT clears a topic. With the group's layer gone, show
    // falls back from banner:3 to clock.
    const auto withdrawn = restarted.Receive(kEast, "");
    EXPECT_TRUE(withdrawn.changed && withdrawn.withdrawn);
    EXPECT_EQ(Value(restarted.Settings(error), "show"), "clock") << "all booths' again";
    // Settle gets the topics the broker still holds, drops the other layers and returns the ones
    // it dropped; the group's is not among them because it was withdrawn before.
    EXPECT_EQ(restarted.Settle({kAll}), std::vector<std::string>{kOwn}) << "not held by the broker any more";
    EXPECT_EQ(restarted.From(), std::vector<std::string>{kAll});
    // The booth's own topic is still in this store's list, so its layer would come back here if
    // Settle had not written the change down.
    HallSettingsStore again((dir / "state").string(), {kAll, kOwn});
    ASSERT_TRUE(again.Load(error));
    EXPECT_EQ(again.From(), std::vector<std::string>{kAll}) << "withdrawals kept too";
    EXPECT_TRUE(again.Receive(kAll, "").withdrawn);
    EXPECT_TRUE(again.Empty());
}

// The booth's own files first, the hall's over them, the command line over both.
TEST_F(HallSettings, TheHallOverTheFilesTheCommandLineOverTheHall)
{
    HallSettingsStore store((dir / "state").string(), {kAll});
    store.Receive(kAll, Pushed({{"show", "president"}, {"font", "細明體,-16,blue"}}));
    std::string error;
    // The font is set three times: height -21 in the user's file, -16 by the hall and -30 on the
    // command line, which wins. show goes from the system file's clock to the hall's president,
    // and loop and zoom are given by the system file alone.
    SettingsFiles files{Write("system.conf", "show = clock\nloop = true\nzoom = 2\n"), Write("user.conf", "font = 全真顏體,-21,red\n")};
    // The hall's layer travels as a field of files, so it has to be filled in before the settings
    // are loaded.
    files.hall = store.Settings(error);
    const auto settings = LoadBoothSettings(files, {"--font", "細明體,-30,green"}, error);
    ASSERT_TRUE(settings) << error;
    ASSERT_EQ(settings->options.playlist.size(), 1u);
    EXPECT_EQ(settings->options.playlist[0].show, ShowId::President) << "the hall's list over the file's";
    EXPECT_TRUE(settings->options.loop) << "what the hall leaves stays";
    EXPECT_EQ(settings->options.zoom, 2.0);
    ASSERT_TRUE(settings->options.show.font);
    EXPECT_EQ(settings->options.show.font->height, -30) << "the command line over the hall";
    const std::string printed = PrintSettings(*settings, files);
    EXPECT_NE(printed.find("# from the hall (booth/all/settings)\nshow = president\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("then the hall's"), std::string::npos) << printed;
}

}  // namespace
