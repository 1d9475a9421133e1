#pragma once
// A temporary program folder with its user folder V0002\ for the
// information views' tests, and a gallery shot of a window.

#include "tests/support/TempFolder.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

struct ViewsFolder {
    ViewsFolder()
    {
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = program.winPath() + "V0002\\";
        UserSettings() = UserSettingsRecord{};
        Shell().today = 20261216;
    }
    ~ViewsFolder() { Shell().today = 0; }
    std::string user(const std::string& rel) const { return AppGlobals().userFolder + rel; }
    void writeUser(const std::string& rel, const std::string& bytes) const { program.write("V0002/" + rel, bytes); }
    qortest::TempFolder program;
};

// Saves the window under build/gallery and checks it is not blank.
inline void ShootWindow(QWidget& w, const char* name)
{
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(QStringLiteral("gallery")));
    w.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage image = w.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    const QColor face = image.pixelColor(image.width() / 2, image.height() - 2);
    int marked = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            marked += image.pixelColor(x, y) != face;
    EXPECT_GT(marked, 50) << name;
    EXPECT_TRUE(image.save(root.filePath(QStringLiteral("gallery/info_%1.png").arg(QString::fromLatin1(name))), "PNG"));
}
