#pragma once
#include "remote/hall/HallMessage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// booth-hall --serve: the hall's page and its API on the embedded HTTP server (HttpServer, with
// the booth's host and token rules and limits, and a token file of its own), fed from the broker
// by whatever thread brings its messages. It needs no GUI thread: the model (HallModel) is kept
// under a lock, and a thread of its own sends the live streams their news.
//   GET  /                      the page (and /hall.js, /hall.css: only its own embedded files)
//   GET  /api/hall              every card, the link to the broker, the last commands (JSON)
//   GET  /api/events?since=V    what changed after version V at once, then at each change (at
//                               most 20 times a second) and at least every second: one JSON
//                               object a line; {"reload": true} when a change would not fit the
//                               stream's backlog (the page then reads /api/hall again)
//   GET  /api/thumbnail?booth=ID the booth's last thumbnail
//   POST /api/command           {"target": "all" | "group:NAME" | "booth:ID", "command": {…},
//                               "at": "+2s" or an ISO 8601 instant (optional)}: sent with an id
//                               (202 {"ok": true, "id": …}); 400 for a command no booth takes,
//                               503 while the hall is cut off from its broker
// While a stream is open the hall asks every booth for its thumbnail every 5 s; the booths send
// one at most every 10 s, and nothing once no page is open.
class HallServer {
public:
    struct Settings {
        std::string listen;     // "ADDR:PORT", "[V6ADDR]:PORT"
        std::string tokenFile;  // ControlToken::DefaultHallPath() unless another is named
        std::vector<std::string> allowedHosts;
        HallTopics topics;
        // Publishes on the broker (any thread); false when the link is down.
        std::function<bool(const std::string& topic, const std::string& payload, int qos)> publish;
        // One line for the person who runs booth-hall.
        std::function<void(bool warning, const std::string& line)> log;
    };

    explicit HallServer(Settings settings);
    ~HallServer();
    HallServer(const HallServer&) = delete;
    HallServer& operator=(const HallServer&) = delete;

    // Reads (or makes) the token and binds the address; false, with `error` in one line, when
    // that fails.
    bool Start(std::string& error);
    int Port() const;
    void Stop();

    // What the broker's link brings (any thread).
    void Connected();
    void Cut(const std::string& why);
    void Message(const std::string& topic, const std::string& payload);
    // The broker refused the message published on `topic`.
    void PublicationRefused(const std::string& topic, const std::string& why);

    // The topics booth-hall --serve reads.
    static std::vector<std::string> Subscriptions(const HallTopics& topics);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
