/*
 * Collects the installed family names in two passes over Qt's font database, the second skipping
 * families the first already gave, so none is repeated between them.
 */
#include "platform/fonts/InstalledFaces.h"

#include <QFontDatabase>
#include <QStringList>

std::vector<std::string> InstalledFaces()
{
    std::vector<std::string> faces;
    const QStringList chinese = QFontDatabase::families(QFontDatabase::TraditionalChinese);
    for (const QString& family : chinese)
        faces.push_back(family.toStdString());
    for (const QString& family : QFontDatabase::families())
        if (!chinese.contains(family))
            faces.push_back(family.toStdString());
    return faces;
}
