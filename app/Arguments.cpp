#include "app/Arguments.h"

#include <utility>

std::string ArgumentReader::Next()
{
    std::string arg = args_[next_++];
    inlineValue_.reset();
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        inlineValue_ = arg.substr(equals + 1);
        arg.resize(equals);
    }
    return arg;
}

std::optional<std::string> ArgumentReader::Value(const std::string& option, std::string& error)
{
    if (inlineValue_)
        return std::exchange(inlineValue_, std::nullopt);
    if (Done()) {
        error = option + " needs a value";
        return std::nullopt;
    }
    return args_[next_++];
}
