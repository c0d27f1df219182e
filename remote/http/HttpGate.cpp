/*
 * Judges a request by its head: Refusal gives the response that turns it away, or nothing when it
 * may go on. The Host header is checked for every path, then, for protected paths alone, the
 * shut-out of the peer's address, the presence of a bearer token and its value. Open must have
 * succeeded first, as it fills token_; CurrentToken then reads the file again when its stat
 * differs from tokenFile_. Refusal changes these fields without a lock here, so calls to it must
 * not overlap.
 */
#include "remote/http/HttpGate.h"

#include "remote/http/ControlToken.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>

namespace {

constexpr int kFailuresAllowed = 10;
constexpr auto kFailureWindow = std::chrono::minutes(1);
constexpr auto kShutOut = std::chrono::minutes(1);

bool IsIpLiteral(const std::string& host)
{
    // Room for the 16 bytes of an IPv6 address; an IPv4 one takes 4.
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The host of a Host header, without its port and brackets. Only ":PORT" (1 to 5 digits) may
// follow the host; after anything else the whole header comes back, which names no host that
// is allowed ("localhost:evil.example" is not localhost).
std::string HostOf(const std::string& header)
{
    std::string host, rest;
    // "[::1]:8080" gives the host "::1" and the rest ":8080"; cut at its first colon instead, the
    // address would fall apart.
    if (!header.empty() && header[0] == '[') {
        const std::size_t close = header.find(']');
        if (close == std::string::npos)
            return Lower(header);
        host = header.substr(1, close - 1);
        rest = header.substr(close + 1);
    } else {
        const std::size_t colon = header.find(':');
        host = header.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : header.substr(colon);
    }
    // A colon with 1 to 5 digits has 2 to 6 characters; a bare ":" fails, so "localhost:" is not
    // taken for localhost.
    const bool port = rest.empty() || (rest.size() >= 2 && rest.size() <= 6 && rest[0] == ':' &&
                                       rest.find_first_not_of("0123456789", 1) == std::string::npos);
    return Lower(port ? host : header);
}

}  // namespace

HttpGate::HttpGate(Settings settings)
    : settings_(std::move(settings)), failures_(kFailuresAllowed, kFailureWindow, kShutOut)
{
}

bool HttpGate::Open(std::string& error)
{
    const std::optional<std::string> token = ControlToken::LoadOrCreate(settings_.tokenFile, error);
    if (!token)
        return false;
    token_ = *token;
    ::stat(settings_.tokenFile.c_str(), &tokenFile_);
    return true;
}

std::string HttpGate::CurrentToken()
{
    struct stat now {};
    // The stat comes before the reading: if the file changes in between, the older stat is the one
    // kept, and the next call sees a difference and reads again. When the file is missing the stat
    // fails, and the token in memory stays.
    if (::stat(settings_.tokenFile.c_str(), &now) == 0 &&
        (now.st_ino != tokenFile_.st_ino || now.st_mtim.tv_sec != tokenFile_.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != tokenFile_.st_mtim.tv_nsec || now.st_size != tokenFile_.st_size)) {
        std::string error;
        if (const std::optional<std::string> fresh = ControlToken::LoadOrCreate(settings_.tokenFile, error)) {
            if (*fresh != token_ && settings_.log)
                settings_.log(false, "the control token changed; requests need the new one");
            token_ = *fresh;
            tokenFile_ = now;
        } else if (settings_.log) {
            // tokenFile_ is left as it was, so the next token check tries the file again.
            settings_.log(true, error + "; the token read before stays in effect");
        }
    }
    return token_;
}

// With the prefix "/api/", "/api/hall" is protected and "/api" is not.
bool HttpGate::Protected(const std::string& path) const { return path.rfind(settings_.protectedPrefix, 0) == 0; }

std::optional<HttpResponse> HttpGate::Refusal(const HttpRequest& request, AddressShutOut::Clock::time_point now)
{
    const std::string host = HostOf(request.Header("Host").value_or(""));
    const bool allowedHost = IsIpLiteral(host) || host == "localhost" ||
                             std::any_of(settings_.allowedHosts.begin(), settings_.allowedHosts.end(),
                                         [&](const std::string& name) { return Lower(name) == host; });
    if (!allowedHost)
        return HttpResponse::Text(421, "this server answers to its address, not to \"" + host + "\"\n");
    if (!Protected(request.path))
        return std::nullopt;
    // Asked before CurrentToken, so a shut-out address costs neither a stat nor a comparison.
    if (failures_.IsShutOut(request.peer, now))
        return HttpResponse::Json(429, "{\"ok\": false, \"error\": \"too many wrong tokens; try again in a minute\"}\n");
    const std::string authorization = request.Header("Authorization").value_or("");
    static const std::string kBearer = "Bearer ";
    if (authorization.rfind(kBearer, 0) != 0) {
        HttpResponse refusal = HttpResponse::Json(401, "{\"ok\": false, \"error\": \"a token is needed\"}\n");
        refusal.headers.emplace_back("WWW-Authenticate", "Bearer");
        return refusal;
    }
    if (!ControlToken::Matches(authorization.substr(kBearer.size()), CurrentToken())) {
        if (failures_.CountFailure(request.peer, now) && settings_.log)
            settings_.log(true, std::to_string(kFailuresAllowed) + " wrong tokens from " + request.peer +
                          " within a minute; it is shut out for a minute");
        HttpResponse refusal = HttpResponse::Json(401, "{\"ok\": false, \"error\": \"wrong token\"}\n");
        refusal.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return refusal;
    }
    return std::nullopt;
}
