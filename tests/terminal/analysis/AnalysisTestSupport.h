#pragma once
// Helpers of the analysis window tests: a window's picture under
// <build>/gallery/, and the texts of a list row as the list shows them.

#include <QDir>
#include <QImage>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace analysistest {

inline bool SaveWindowShot(QWidget* w, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    if (!root.mkpath(QStringLiteral("gallery")))
        return false;
    const QImage image = w->grab().toImage();
    return !image.isNull() &&
           image.save(root.filePath(QStringLiteral("gallery/") + QString::fromLatin1(name) + QStringLiteral(".png")),
                      "PNG");
}

// A UTF-16 literal as the UTF-8 that Qt texts give.
inline std::string U8(const char16_t* s) { return QString::fromUtf16(s).toStdString(); }

// Row r of a list: the cells joined by "|" (UTF-8).
inline std::string ListRowText(const QTreeWidget* list, int r)
{
    const QTreeWidgetItem* item = list->topLevelItem(r);
    if (!item)
        return std::string();
    QString s;
    for (int c = 0; c < list->columnCount(); ++c)
        s += (c ? u"|"_qs : QString()) + item->text(c);
    return s.toStdString();
}

} // namespace analysistest
