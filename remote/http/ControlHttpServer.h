#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ControlPort;

// The control page and its API over HTTP (or HTTPS), on the embedded server (HttpServer): one
// thread of its own serves every connection; what needs the program is handed to the GUI
// thread without waiting for it, and snapshots are encoded on a worker thread.
//   GET  /                    the page (and /page.js, /page.css: only its own embedded files)
//   GET  /api/status          the status (JSON)
//   GET  /api/info            the shows with their captions, the guest titles, the faces
//   POST /api/command         a command (JSON): 202 queued, 200 answered, 400 refused, 503 busy,
//                             409 closed
//   DELETE /api/queue?id=     the commands waiting under that id dropped: 200, or 404 when
//                             none waits under it
//   POST /api/reload          the settings files read again: 200, or 400 with the error
//   GET  /api/snapshot?width= the window's client area as a PNG
//   GET  /api/events          the status again at each change and at least once a second, one
//                             JSON object a line, streamed
// Every /api/ request needs "Authorization: Bearer TOKEN": without one, 401; with a wrong one,
// 401 and a failure counted against the sender's address; 10 failures within a minute shut
// the address out (429) for a minute. A Host header other than an IP literal, "localhost" or an
// allowed name gets 421. A body over 8 KiB (413), in a transfer coding (411) or a content coding
// (415) is refused before it is read. A request the GUI thread does not take up within 2 s gets
// 503. Each address may hold 8 connections at once (the 9th is closed as it is accepted), 256
// in all; a request must arrive whole within 10 s, and a connection idle for 5 s is cut.
class ControlHttpServer {
public:
    struct Settings {
        std::string listen;  // "ADDR:PORT", "[V6ADDR]:PORT"; port 0: one the system picks
        std::string tokenFile;
        std::vector<std::string> allowedHosts;
        std::string certFile, keyFile;  // both: HTTPS only
    };

    // An address to listen on, split; nothing, with `error` in one line, when it is not
    // ADDR:PORT with an IP address and a port from 0 to 65535.
    struct Address {
        std::string host;
        int port = 0;
    };
    static std::optional<Address> ParseListen(const std::string& text, std::string& error);
    // The page's addresses with the token in their fragment: the one listened on, or every
    // interface's address when listening on 0.0.0.0 or [::].
    static std::vector<std::string> PageUrls(const Settings& settings, const std::string& token);

    ControlHttpServer(ControlPort& port, Settings settings);
    ~ControlHttpServer();
    ControlHttpServer(const ControlHttpServer&) = delete;
    ControlHttpServer& operator=(const ControlHttpServer&) = delete;

    // Reads the token, certificate and key and binds the address, then serves; false, with
    // `error` in one line, when any of that fails. Call on the GUI thread.
    bool Start(std::string& error);
    // The port bound (the one the system picked for port 0).
    int Port() const;
    // Stops serving; open streams end. Called by the destructor.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
