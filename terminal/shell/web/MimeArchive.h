#pragma once
// A saved web page in one file (a MIME "multipart/related" archive, .mht):
// the first HTML part as text and the images the archive carries, by their
// Content-Location. Nothing outside the archive is referred to.

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

struct MimeArchive {
    QString html;                                // empty when the archive holds none
    std::map<std::string, QByteArray> images;    // Content-Location -> bytes
};

// False for a text that is not a readable archive (no boundary, no HTML
// part); a part cut short is taken as far as it goes.
bool ReadMimeArchive(const QByteArray& data, MimeArchive* out);
