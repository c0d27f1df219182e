#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// A field of a JSON object that came from outside, read only when it has the type asked for:
// nothing when `object` is not an object, lacks `key`, or holds another type there. Reading
// through nlohmann's value() or get() instead throws on a field of the wrong type, and one
// message with {"online": {}} would end whoever reads it.
std::optional<bool> BoolField(const nlohmann::json& object, const char* key);
std::optional<std::string> StringField(const nlohmann::json& object, const char* key);
// An integer that fits a long long; a larger unsigned one counts as absent.
std::optional<long long> IntegerField(const nlohmann::json& object, const char* key);
