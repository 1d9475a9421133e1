#pragma once
// The right pane when no function form is open: the broker's welcome
// picture from the program folder, centred, or just the left tree's
// background colour.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"

#include <QImage>

#include <string>

class CBlankView : public plat::WndWidget {
public:
    // Pictures larger than this many pixels are not loaded.
    static constexpr qint64 kMaxPicturePixels = qint64(32) << 20;
    static constexpr int kMaxPictureSide = 32767;

    // largeWelcome: the screen is wider than 800 pixels (the frame decides).
    explicit CBlankView(QWidget* parent = nullptr, bool largeWelcome = true);

    // Restarts the idle timer and loads the welcome picture of the program
    // folder ("welcome.bmp", or by screen size with [Other] AUTOSIZEBMP).
    void OnInitialUpdate();
    // The picture file the view takes (Windows form).
    std::string PictureFile() const;
    // A Windows bitmap within the size limits; a null image otherwise.
    static QImage LoadWelcomePicture(const std::string& winPath);
    bool HasPicture() const { return !m_picture.isNull(); }
    // Tests and the frame may hand a picture directly.
    void SetPicture(const QImage& picture);

    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Hides both scroll bars (after every size change).
    void HideScrollBars();

    bool m_large;
    QImage m_picture;
    CBitmap m_bitmap;
};
