/*
 * Looks up a request's headers and query arguments through one linear search, and builds
 * plain-text and JSON responses that carry no further headers.
 */
#include "remote/http/HttpMessage.h"

#include <strings.h>

namespace {

std::optional<std::string> First(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name,
                                 bool anyCase)
{
    // The sizes are compared first, as strncasecmp looks at no more than name.size() characters:
    // "Host" would otherwise match "hostname". Of duplicates the first wins.
    for (const auto& [key, value] : pairs)
        if (key.size() == name.size() &&
            (anyCase ? ::strncasecmp(key.data(), name.data(), name.size()) == 0 : key == name))
            return value;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> HttpRequest::Header(std::string_view name) const { return First(headers, name, true); }

std::optional<std::string> HttpRequest::Query(std::string_view name) const { return First(query, name, false); }

HttpResponse HttpResponse::Text(int status, std::string body)
{
    return {status, "text/plain; charset=utf-8", std::move(body), {}};
}

HttpResponse HttpResponse::Json(int status, std::string body) { return {status, "application/json", std::move(body), {}}; }
