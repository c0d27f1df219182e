#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A request as a handler of the embedded server sees it: its head, and its body whole (at most
// the server's largest).
struct HttpRequest {
    std::string method;  // as sent: "GET", "POST"
    std::string path;    // without the query; %-escapes decoded
    std::string peer;    // the client's IP address: "127.0.0.1", "::1", "::ffff:10.0.0.2"
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in the order sent
    std::vector<std::pair<std::string, std::string>> query;    // the query's arguments, decoded, in order
    std::string body;

    // The first header of that name (in any case), or the first query argument; nothing when
    // there is none.
    std::optional<std::string> Header(std::string_view name) const;
    std::optional<std::string> Query(std::string_view name) const;
};

// A response whole; the server adds its own headers (the security headers, and for protected
// paths Cache-Control) to these.
struct HttpResponse {
    int status = 200;
    std::string contentType;  // none when empty
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static HttpResponse Text(int status, std::string body);  // text/plain; charset=utf-8
    static HttpResponse Json(int status, std::string body);  // application/json
};
