#pragma once
// The plug-in's file open and save dialog: the toolkit's own (non-native)
// file dialog, so it looks the same on every desktop. Paths go in and come
// out in the system's form (backslashes, GBK).
//
// The system's dialog took a structure of 76 or 88 bytes depending on the
// system version; this platform's dialog has no such structure, so there is
// nothing to size or copy back.

#include "platform/base/WinTypes.h"

#include <QFileDialog>

#include <string>

namespace moxavel {

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

class CFileDialogEx {
public:
    // filter: "description|patterns|...||" with patterns separated by ';'.
    CFileDialogEx(bool openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                  DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                  QWidget* parent = nullptr);

    // IDOK when a file was chosen, else IDCANCEL.
    int DoModal();
    // The chosen file in the system's form; empty before an OK.
    std::string GetPathName() const { return m_path; }
    // Its name with the extension, and the extension alone.
    std::string GetFileName() const;
    std::string GetFileExt() const;

    QFileDialog& Dialog() { return m_dialog; }
    // The name filters the system filter text became.
    static QStringList NameFilters(const char* filter);

private:
    QFileDialog m_dialog;
    bool m_open;
    std::string m_path;
};

} // namespace moxavel
