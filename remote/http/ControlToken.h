#pragma once
#include <optional>
#include <string>

// The control page's token: 128 random bits from the system as 32 hexadecimal digits, kept in
// a file only its owner may read ($XDG_CONFIG_HOME/booth/control-token unless another is
// named). The file is read again whenever it changes, so a new token takes effect at the
// next request.
class ControlToken {
public:
    // $XDG_CONFIG_HOME/booth/control-token, or ~/.config/booth/control-token.
    static std::string DefaultPath();
    // The hall page's own token (booth-hall --serve): $XDG_STATE_HOME/booth/hall-token, or
    // ~/.local/state/booth/hall-token; its folders are made as the default path's are.
    static std::string DefaultHallPath();

    // The token in `path`, made (mode 0600) when the file does not exist; nothing, with `error`
    // in one line, when it cannot be read or made, may be read by the file's group or others,
    // or holds no token. Only the default path's folders are made when missing (mode 0700, as
    // the XDG rules make them); another path's folder must be there, and no folder's mode is
    // changed.
    static std::optional<std::string> LoadOrCreate(const std::string& path, std::string& error);
    // A new token written to `path` in place of the old one.
    static std::optional<std::string> Renew(const std::string& path, std::string& error);

    // Whether `given` is `token`, in a time that does not depend on where they differ.
    static bool Matches(const std::string& given, const std::string& token);
};
