/*
 * Keeps bitmaps and named texts in one process-wide table and looks them up by number or name. A
 * bitmap lookup tries the registered entries first and then reads a .bmp from the resource folder,
 * again on each call because the result is not stored; texts come from the table alone. Bitmaps
 * are converted to RGB32 on the way in or on loading, so callers meet one pixel format.
 */
#include "shared/controls/ControlResources.h"

#include <QDir>
#include <QFile>

#include <cctype>
#include <map>
#include <utility>

namespace controls {

namespace {

struct Store {
    QString folder;
    std::map<UINT, QImage> byId;
    std::map<std::string, QImage> byName;
    std::map<std::pair<HMODULE, std::string>, std::string> texts;
};

Store& store()
{
    // Built on the first call, so code that registers resources during static initialisation finds
    // it ready.
    static Store s;
    return s;
}

QImage FromFile(const QString& file)
{
    if (store().folder.isEmpty())
        return QImage();
    const QString path = QDir(store().folder).filePath(file);
    if (!QFile::exists(path))
        return QImage();
    QImage img(path);
    return img.isNull() ? QImage() : img.convertToFormat(QImage::Format_RGB32);
}

} // namespace

void SetResourceFolder(const QString& folder) { store().folder = folder; }
QString ResourceFolder() { return store().folder; }

void SetBitmapResource(UINT id, const QImage& image)
{
    if (image.isNull())
        store().byId.erase(id);
    else
        store().byId[id] = image.convertToFormat(QImage::Format_RGB32);
}

void SetBitmapResource(const std::string& name, const QImage& image)
{
    if (image.isNull())
        store().byName.erase(name);
    else
        store().byName[name] = image.convertToFormat(QImage::Format_RGB32);
}

QImage LoadBitmapResource(UINT id)
{
    if (id == 0)
        return QImage();
    auto it = store().byId.find(id);
    if (it != store().byId.end())
        return it->second;
    return FromFile(QString::number(id) + QStringLiteral(".bmp"));
}

QImage LoadBitmapResource(const std::string& name)
{
    if (name.empty())
        return QImage();
    // Registered names are matched before the character test, so "a.b" can be registered and
    // found, though it would be refused as a file name.
    auto it = store().byName.find(name);
    if (it != store().byName.end())
        return it->second;
    // Resource names are plain ASCII; anything that could leave the folder is refused.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return QImage();
    return FromFile(QString::fromLatin1(name.c_str()) + QStringLiteral(".bmp"));
}

void SetTextResource(HMODULE module, const std::string& name, const std::string& bytes)
{
    store().texts[{module, name}] = bytes;
}

bool LoadTextResource(HMODULE module, const std::string& name, std::string* bytes)
{
    auto it = store().texts.find({module, name});
    // On a miss the caller's string stays as it was; a null pointer turns the call into a pure
    // existence test.
    if (it == store().texts.end())
        return false;
    if (bytes)
        *bytes = it->second;
    return true;
}

} // namespace controls
