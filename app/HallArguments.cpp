/*
 * Turns booth-hall's command line into checked options, and a command's words into the JSON
 * message for the booths. ParseHallArguments reads options and words through the shared option
 * table, then refuses combinations that do not go together, leaving each mode as soon as its own
 * rules are met. It checks the word counts of report, alerts, collect, settings and withdraw only;
 * the words of the other commands are judged later by HallCommandMessage, which also reads its
 * finished message back as a booth's command before returning it.
 */
#include "app/HallArguments.h"

#include "app/OptionTable.h"
#include "remote/hall/HallMessage.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

std::string HallUsage()
{
    // The option list comes from the option table, but the commands, modes and exit codes are
    // written out by hand and have to be kept in step with the two functions below.
    return "Usage: booth-hall [options]                      a live table of the hall's booths\n"
           "       booth-hall --json [options]               their statuses once, as JSON\n"
           "       booth-hall COMMAND (--all | --group NAME | --booth ID) [--at TIME] [options]\n"
           "       booth-hall settings FILE (--all | --group NAME | --booth ID) [options]\n"
           "       booth-hall withdraw (--all | --group NAME | --booth ID) [options]\n"
           "       booth-hall collect DIR [options]          keep every booth's record of plays\n"
           "       booth-hall report DIR [DAY | FIRST..LAST] [--json]\n"
           "       booth-hall --serve ADDR:PORT [options]    the hall's page\n"
           "       booth-hall alerts [options]               the hall's alerts as JSON lines\n"
           "Watches and steers the booths of a hall through their MQTT broker. COMMAND is one of\n"
           "  play SHOW [TITLE]   (clock, falling, banner, president, guest)\n"
           "  guest TITLE | repeat on|off | stop | playlist LIST [loop] |\n"
           "  font FACE HEIGHT COLOR | status\n"
           "\n" +
           OptionHelp(Program::BoothHall) +
           "\n"
           "The table shows each booth's ID, whether it is online and open, its show and cycle, the\n"
           "guest title, its late frames, uptime, and a note of another booth with its ID or of what\n"
           "the broker refused it. A command to one booth (--booth) waits about 3 s for its answer.\n"
           "\n"
           "settings FILE pushes the hours, closed, show, loop, repeat, guests (the titles of its file)\n"
           "and font of a settings file to the booths, kept by the broker and by each booth across\n"
           "restarts, over each booth's own files and under its command line; withdraw takes them\n"
           "back. collect DIR keeps every booth's records of plays in DIR/plays-DAY.jsonl, one file\n"
           "a day for the hall; report DIR reads them per booth as each booth reports its own.\n"
           "Exit codes: 0 done; 1 the broker could not be reached or refused, or the booth refused\n"
           "the command or did not answer; 2 a bad option or command.\n"
           "booth-hall alerts prints a JSON line when an alert is raised and when it is cleared:\n"
           "a booth offline while it should be open, a refused command, what the broker refuses a\n"
           "booth, late frames over 1 % in 10 minutes, two booths with one ID, a booth clock 1 s or\n"
           "more from the hall's, a record of plays that cannot be written; and when the hall is cut\n"
           "off from its broker.\n";
}

// The order of the checks carries meaning: modes that need no broker return before the test for
// --mqtt, and each later check relies on the modes above it having left. A new mode belongs before
// the first check that would wrongly refuse it.
std::optional<HallOptions> ParseHallArguments(const std::vector<std::string>& args, std::string& error)
{
    HallOptions options;
    // Each option's own `hall` function in the table stores its value and may refuse it; words
    // that are not options are gathered in order, so command[0] is the verb.
    const bool read = ReadArguments(
        Program::BoothHall, args,
        [&options](const OptionSpec& option, const std::string& value, std::string& e) { return option.hall(options, value, e); },
        [&options](const std::string& argument, std::string&) {
            options.command.push_back(argument);
            return true;
        },
        error);
    if (!read)
        return std::nullopt;
    // Ahead of every other check, so that --help works without a broker or beside an incomplete
    // command.
    if (options.help || options.version)
        return options;
    const std::string verb = options.command.empty() ? std::string() : options.command[0];
    // Counts the kinds of target given, so one comparison covers both faults further down: "--all
    // --booth 3" makes 2, no target makes 0, and a command needs exactly 1.
    const int targets = int(options.all) + int(!options.booth.empty()) + int(!options.group.empty());
    // Reads a folder and no broker, so it leaves before --mqtt is asked for. The size counts the
    // verb: "report DIR" is 2, "report DIR FIRST..LAST" is 3. --json is let through here, though
    // it is refused with other commands.
    if (verb == "report") {
        if (options.command.size() < 2 || options.command.size() > 3) {
            error = "report takes the collector's folder and the days: booth-hall report DIR [DAY | FIRST..LAST]";
            return std::nullopt;
        }
        if (targets > 0 || !options.at.empty()) {
            error = "report reads the collector's folder; it takes no --all, --group, --booth or --at";
            return std::nullopt;
        }
        return options;
    }
    // Entered for --serve-url alone too, so that it can be refused for want of an address. With
    // --serve only, control goes on to the broker check, since the page needs one.
    if (!options.serve.empty() || options.serveUrl) {
        if (options.serve.empty() || !options.command.empty() || options.json || targets > 0) {
            error = options.serve.empty() ? "--serve-url goes with --serve ADDR:PORT"
                                          : "--serve takes no command, --json, --all, --group or --booth";
            return std::nullopt;
        }
        // The page's address needs no broker.
        if (options.serveUrl)
            return options;
    }
    // --serve-url with a valid --serve has already returned, so --qr seen here was given without
    // it.
    if (options.serveQr) {
        error = "--qr goes with --serve-url";
        return std::nullopt;
    }
    if (options.mqtt.url.empty()) {
        error = "give the hall's broker: --mqtt mqtt://HOST:PORT";
        return std::nullopt;
    }
    if (!options.serve.empty())
        return options;
    // Compares the whole list: "alerts" with a further word does not match and goes on to the
    // checks for commands.
    if (options.command == std::vector<std::string>{"alerts"}) {
        if (options.json || targets > 0 || !options.at.empty()) {
            error = "alerts takes no --json, --all, --group, --booth or --at";
            return std::nullopt;
        }
        return options;
    }
    // With no command, no target and no --at, nothing from here on refuses, and the options go
    // back as they are for the table or, with --json, the statuses.
    if (options.command.empty() && (targets > 0 || !options.at.empty())) {
        error = "--all, --group, --booth and --at go with a command (booth-hall play president --all)";
        return std::nullopt;
    }
    if (!options.command.empty() && options.json) {
        error = "--json prints the statuses; it takes no command";
        return std::nullopt;
    }
    if (verb == "collect") {
        if (options.command.size() != 2 || targets > 0 || !options.at.empty()) {
            error = "collect takes the folder it keeps the records in, and no --all, --group, --booth or --at: "
                    "booth-hall collect DIR";
            return std::nullopt;
        }
        return options;
    }
    // The verb only picks the wording: settings and withdraw need a single kind of target just as
    // commands do.
    if (!options.command.empty() && targets != 1) {
        error = "send the " + std::string(verb == "settings" || verb == "withdraw" ? "settings" : "command") +
                " to --all booths, to a --group NAME or to one: --booth ID";
        return std::nullopt;
    }
    // Sizes include the verb, so settings with its file is 2 and withdraw alone is 1.
    if ((verb == "settings" && options.command.size() != 2) || (verb == "withdraw" && options.command.size() != 1)) {
        error = verb == "settings" ? "settings takes one settings file: booth-hall settings FILE --all"
                                   : "withdraw takes no more words: booth-hall withdraw --all";
        return std::nullopt;
    }
    if ((verb == "settings" || verb == "withdraw") && !options.at.empty()) {
        error = "settings apply as they come; --at goes with a command";
        return std::nullopt;
    }
    return options;
}

// Each branch fills in the fields of one command and sets `fits`; a verb with the wrong number of
// words falls through to the same error as an unknown verb.
std::optional<std::string> HallCommandMessage(const HallOptions& options, const std::string& id, Instant now, std::string& error)
{
    const std::vector<std::string>& words = options.command;
    const std::string& verb = words.empty() ? std::string() : words[0];
    const std::size_t count = words.size();
    Json command{{"command", verb}};
    bool fits = false;
    if (verb == "play" && (count == 2 || count == 3)) {
        command["show"] = words[1];
        if (count == 3)
            command["title"] = words[2];
        fits = true;
    } else if (verb == "guest" && count == 2) {
        command["title"] = words[1];
        fits = true;
    } else if (verb == "repeat" && count == 2 && (words[1] == "on" || words[1] == "off")) {
        command["on"] = words[1] == "on";
        fits = true;
    } else if ((verb == "stop" || verb == "status") && count == 1) {
        fits = true;
    } else if (verb == "playlist" && (count == 2 || (count == 3 && words[2] == "loop"))) {
        // `loop` is always sent: "playlist LIST" gives false, "playlist LIST loop" gives true, and
        // any other third word has failed the condition.
        command["list"] = words[1];
        command["loop"] = count == 3;
        fits = true;
    } else if (verb == "font" && count == 4) {
        command["face"] = words[1];
        // A height that std::stoi cannot take, such as "tall" or a number too large for an int,
        // goes in as text, leaving the verdict to ReadHallCommand below instead of ending in an
        // exception.
        try {
            command["height"] = std::stoi(words[2]);
        } catch (const std::exception&) {
            command["height"] = words[2];
        }
        command["color"] = words[3];
        fits = true;
    }
    // The count leaves out the verb: "font FACE 40" is reported as "font" with 2 words. Zero is
    // tested first because count is unsigned and 0 - 1 would wrap.
    if (!fits) {
        error = "not a command: \"" + (words.empty() ? std::string() : words[0]) + "\" with " +
                std::to_string(count == 0 ? 0 : count - 1) + " words (see booth-hall --help)";
        return std::nullopt;
    }
    command["id"] = id;
    command["sent"] = IsoInstantText(now);
    // The time is read against the same `now` that went into "sent", so both fields rest on one
    // clock reading.
    if (!options.at.empty()) {
        const std::optional<Instant> at = ParseHallAt(options.at, now);
        if (!at) {
            error = "--at \"" + options.at + "\" is not a time";
            return std::nullopt;
        }
        command["at"] = IsoInstantText(*at);
    }
    // Titles and faces are given in UTF-8 and go as UTF-8; the booth takes them into Big5. A
    // command no booth would take is refused here.
    const std::string message = command.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The parsed result serves only to find a refusal; what is returned is the text itself. Bytes
    // that are not UTF-8 were replaced in the dump, which would otherwise throw.
    const auto read = ReadHallCommand(message);
    if (const CommandError* refused = std::get_if<CommandError>(&read)) {
        error = (refused->field.empty() ? std::string() : refused->field + ": ") + refused->message;
        return std::nullopt;
    }
    return message;
}
