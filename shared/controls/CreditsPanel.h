#pragma once
// The about box's credits: lines and a picture that scroll upwards without
// end, one pixel every 40 ms, each new line drawn as it enters at the bottom.

#include "platform/wnd/Wnd.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class CCreditsPanel : public QWidget, public plat::Wnd {
public:
    static constexpr UINT_PTR kTimerId = 150;
    static constexpr UINT kTimerMs = 40;
    static constexpr int kStaticId = 1342;

    // Style characters ending a line.
    static constexpr char kBitmap = '\x08';
    static constexpr char kHeading = '\x09';
    static constexpr char kTitle = '\x0A';
    static constexpr char kSlogan = '\x0D';

    explicit CCreditsPanel(QWidget* parent = nullptr);
    ~CCreditsPanel() override;

    // Creates the panel in the about box at (8, 8) and shows it.
    static CCreditsPanel* CreatePanel(QWidget* aboutBox);

    // The lines shown (display text, each ending in its style character).
    static const std::vector<std::string>& DefaultLines();
    void SetLines(std::vector<std::string> lines);

    // One tick of the timer (scroll one pixel, draw the new bottom row).
    void Tick();

    int lineIndex() const { return m_lineIndex; }
    const std::string& currentLine() const { return m_line; }
    int lineHeight() const { return m_lineHeight; }
    int scrolled() const { return m_scrolled; }
    bool running() const { return m_running; }
    bool bitmapOnShow() const { return m_bitmapOnShow; }
    const QImage& picture() const { return m_picture; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* widget() override { return this; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void PaintBottom();
    // The picture follows the panel's size, keeping its bottom rows.
    void EnsurePicture();

    std::vector<std::string> m_lines;
    std::string m_line;
    QImage m_bitmap;
    int m_lineIndex = 0;
    int m_tick = 1;
    bool m_firstPaint = true;
    bool m_newLine = false;
    int m_scrolled = 0;
    int m_lineHeight = 12;
    bool m_bitmapOnShow = false;
    int m_bitmapX = 0;
    QImage m_picture;
    bool m_running = false;
};
