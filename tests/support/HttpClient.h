#pragma once
// A raw HTTP client over TCP for the server tests: requests sent byte for byte as written, from
// a chosen loopback address (the machine has all of 127.0.0.0/8), and responses read back as
// they come.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

inline HttpAnswer ParseHttpAnswer(const std::string& raw)
{
    HttpAnswer response;
    const std::size_t end = raw.find("\r\n\r\n");
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    if (line.size() > 12)
        response.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        response.headers[name] = value;
    }
    response.body = end == std::string::npos ? "" : raw.substr(end + 4);
    return response;
}

// A connection to 127.0.0.1:`port` made from `source`; -1 when it cannot be made.
inline int ConnectFrom(const std::string& source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of `text`; false when the connection refuses it (closed or reset).
inline bool SendAll(int fd, std::string_view text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// What the connection says within `timeout`: read until it closes, or `until` is in the text.
// `closed` tells whether it ended (closed or reset) rather than timed out or found `until`.
inline std::string ReadFrom(int fd, std::chrono::milliseconds timeout, const std::string& until = {},
                            bool* closed = nullptr)
{
    std::string text;
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + timeout;
    if (closed)
        *closed = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd in{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&in, 1, int(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        text.append(buffer, std::size_t(n));
        if (!until.empty() && text.find(until) != std::string::npos)
            break;
    }
    return text;
}

// Sends `request` from `source` and reads until the server closes or `until` is in the text.
inline std::string HttpExchange(int port, const std::string& request, const std::string& until = {},
                                const std::string& source = "127.0.0.1",
                                std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const int fd = ConnectFrom(source, port);
    if (fd < 0)
        return {};
    SendAll(fd, request);
    std::string text = ReadFrom(fd, timeout, until);
    ::close(fd);
    return text;
}

// The data of the whole chunks at the start of a chunked body (a chunk cut short ends it).
inline std::string Dechunk(const std::string& body)
{
    std::string data;
    std::size_t at = 0;
    while (true) {
        const std::size_t line = body.find("\r\n", at);
        if (line == std::string::npos || line == at)
            return data;
        const std::size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
        if (size == 0 || body.size() < line + 2 + size + 2)
            return data;
        data.append(body, line + 2, size);
        at = line + 2 + size + 2;
    }
}

// The first `lines` lines of a streamed (chunked) response, read within `timeout`; fewer when
// they do not come.
inline std::string ReadStreamLines(int fd, int lines, std::chrono::milliseconds timeout)
{
    std::string raw;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const std::size_t head = raw.find("\r\n\r\n");
        const std::string data = head == std::string::npos ? "" : Dechunk(raw.substr(head + 4));
        if (std::count(data.begin(), data.end(), '\n') >= lines)
            return data;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return data;
        const std::string more = ReadFrom(fd, left, "\r\n");
        if (more.empty())
            return data;
        raw += more;
    }
}
