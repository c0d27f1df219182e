/*
 * Looks fields up in parsed JSON and hands a value out only once its type has been checked, so
 * unexpected input gives an empty optional instead of an exception.
 */
#include "remote/JsonFields.h"

#include <limits>

using Json = nlohmann::json;

namespace {

const Json* Field(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::optional<bool> BoolField(const Json& object, const char* key)
{
    const Json* field = Field(object, key);
    return field && field->is_boolean() ? std::optional<bool>(field->get<bool>()) : std::nullopt;
}

std::optional<std::string> StringField(const Json& object, const char* key)
{
    const Json* field = Field(object, key);
    return field && field->is_string() ? std::optional<std::string>(field->get<std::string>()) : std::nullopt;
}

std::optional<long long> IntegerField(const Json& object, const char* key)
{
    const Json* field = Field(object, key);
    if (!field || !field->is_number_integer())
        return std::nullopt;
    // nlohmann counts unsigned numbers as integers too, so 9223372036854775808 passes the check
    // above; converted to long long it would come out negative, so it is turned away here.
    if (field->is_number_unsigned() && field->get<unsigned long long>() > std::numeric_limits<long long>::max())
        return std::nullopt;
    return field->get<long long>();
}
