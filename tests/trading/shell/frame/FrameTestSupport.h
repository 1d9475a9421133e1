#pragma once
// What the frame tests share: pictures saved under build/gallery/, pixel
// reads, and a program folder with the client's paths set.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "trading/link/login/ClientStartup.h"

namespace frametest {

// Saves the widget's picture as <build>/gallery/<name>.png and returns it.
inline QImage SaveGallery(QWidget* w, const char* name)
{
    QImage image = w->grab().toImage();
    const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
    if (!dir.isEmpty()) {
        QDir root(dir);
        root.mkpath(QStringLiteral("gallery"));
        image.save(root.filePath(QStringLiteral("gallery/%1.png").arg(QString::fromLatin1(name))), "PNG");
    }
    return image;
}

inline QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// A program folder whose paths the client uses.
struct ProgramFolder {
    qortest::TempFolder dir;
    explicit ProgramFolder(const std::string& connectCfg = {})
    {
        if (!connectCfg.empty())
            dir.write("connect.cfg", connectCfg);
        LoadClientConfig("", 4.29f, dir.winPath());
    }
    ~ProgramFolder() { ReleaseClientResources(); }
    std::string ini() const { return g_clientConfig.newmodemIni; }
    std::string read(const char* section, const char* key) const
    {
        char out[200] = {};
        GetPrivateProfileStringA(section, key, "<none>", out, sizeof out, ini().c_str());
        return out;
    }
};

} // namespace frametest
