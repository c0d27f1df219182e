#include "platform/fonts/FontSubstitution.h"

#include <QFont>

namespace {

struct Substitution {
    const char* face;        // UTF-8
    const char* substitute;  // an installed family
};

// 全真顏體, the display face, is a Yan-style brush face: the Kai face is its closest free
// relative. 細明體 is a Ming face. Arial and MS Sans Serif share Liberation Sans' metrics.
constexpr Substitution kSubstitutions[] = {
    {"全真顏體", "AR PL UKai TW"},
    {"細明體", "AR PL UMing TW"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
};

}  // namespace

void InstallFontSubstitutions()
{
    for (const Substitution& s : kSubstitutions)
        QFont::insertSubstitution(QString::fromUtf8(s.face), QString::fromUtf8(s.substitute));
}
