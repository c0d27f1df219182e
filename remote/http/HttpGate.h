#pragma once
#include "remote/http/AddressShutOut.h"
#include "remote/http/HttpMessage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

// Who may come in, decided from a request's head alone:
// - a Host header other than an IP literal, "localhost" or an allowed name gets 421 (so that a
//   page elsewhere cannot reach the server through a DNS name it controls);
// - under the protected prefix, "Authorization: Bearer TOKEN" is needed: without one, 401;
//   with a wrong one, 401 and a failure counted against the sender's address; 10 failures
//   within a minute shut the address out (429, whatever it sends) for a minute.
// The token is read from its file again whenever the file changes, so a new token takes effect
// at the next request.
class HttpGate {
public:
    struct Settings {
        std::vector<std::string> allowedHosts;
        std::string tokenFile;  // made with a new token when missing
        std::string protectedPrefix = "/api/";
        // What the person who runs the server should hear, one line at a time; `warning` for
        // what may need them.
        std::function<void(bool warning, const std::string& line)> log;
    };

    explicit HttpGate(Settings settings);

    // Reads (or makes) the token; false, with `error` in one line, when that fails.
    bool Open(std::string& error);
    // The response that turns `request` away at `now`; nothing when it may go on.
    std::optional<HttpResponse> Refusal(const HttpRequest& request, AddressShutOut::Clock::time_point now);
    // Whether `path` needs the token (and its responses are never stored by caches).
    bool Protected(const std::string& path) const;
    // The addresses the record of failures holds.
    std::size_t AddressesHeld() const { return failures_.AddressesHeld(); }

private:
    std::string CurrentToken();

    Settings settings_;
    std::string token_;
    struct stat tokenFile_ {};
    AddressShutOut failures_;
};
