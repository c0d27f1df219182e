#pragma once
// Command lines of booth and booth-record: "--name VALUE" or "--name=VALUE" for options with
// a value, bare "--name" for switches.
#include <optional>
#include <string>
#include <vector>

class ArgumentReader {
public:
    explicit ArgumentReader(std::vector<std::string> args) : args_(std::move(args)) {}

    bool Done() const { return next_ >= args_.size(); }
    // The next argument; an "--name=VALUE" argument is split and its value kept for Value().
    std::string Next();
    // The value of the option just read, or nothing (with `error` set) when there is none.
    std::optional<std::string> Value(const std::string& option, std::string& error);

private:
    std::vector<std::string> args_;
    std::size_t next_ = 0;
    std::optional<std::string> inlineValue_;
};
