#pragma once
// The terminal's bitmap and named text resources, by number or by name.
// Resources registered in memory come first; otherwise a file of the same
// number or name is looked for in the resource folder (a ".bmp" beside a
// number, the name itself for texts).

#include "platform/base/WinTypes.h"

#include <QImage>
#include <QString>

#include <string>

namespace controls {

void SetResourceFolder(const QString& folder);
QString ResourceFolder();

// An empty image removes the entry.
void SetBitmapResource(UINT id, const QImage& image);
void SetBitmapResource(const std::string& name, const QImage& image);
// A null image when there is none (number 0 names none).
QImage LoadBitmapResource(UINT id);
QImage LoadBitmapResource(const std::string& name);

// Named text tables of a resource module (a null module is the program).
void SetTextResource(HMODULE module, const std::string& name, const std::string& bytes);
// False when the module has no such table.
bool LoadTextResource(HMODULE module, const std::string& name, std::string* bytes);

} // namespace controls
