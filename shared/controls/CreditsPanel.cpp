/*
 * Scrolls a list of styled lines upwards by keeping the visible picture in memory and adding one
 * pixel row per timer tick. OnMessage passes the timer to Tick, which takes the next line once the
 * current one has used up its height, moves the picture up and has PaintBottom draw the new bottom
 * row; paintEvent copies the picture out. The last byte of a line is its style, which sets height,
 * font and colour or marks the rest as a bitmap name.
 */
#include "shared/controls/CreditsPanel.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/controls/ControlResources.h"

#include <QPainter>

#include <cstdio>
#include <cstring>

namespace {

// 細明體 in display text.
const char kFace[] = "\xB2\xD3\xA9\xFA\xC5\xE9";
const char kPictureName[] = "IDB_CREDITS";

// Makes 30 lines and pads them with 43 empty ones. An empty line keeps the height of the line
// before it, here the 16 of the closing title, so the padding gives 43 * 16 = 688 blank rows,
// about 27 seconds at 40 ms each, before the list starts again.
std::vector<std::string> MakeDefaultLines()
{
    std::vector<std::string> lines = {
        "QorW\x0A",
        "",
        "Copyright (C) Solvanta\x09",
        "",
        std::string(kPictureName) + "\x08",
        "",
        "Market analysis for every investor\x0D",
        "",
    };
    const char* roles[][2] = {
        {"Product design", "The product team"}, {"Quote services", "The market data team"},
        {"Charts and analysis", "The analysis team"}, {"Trading link", "The trading team"},
        {"Testing", "The quality team"}, {"Support", "The customer service team"},
    };
    for (const auto& r : roles) {
        lines.push_back(std::string(r[0]) + "\x09");
        // PaintBottom cuts off the last byte as the style, so a plain line needs this space;
        // without it the name would lose its last letter.
        lines.push_back(std::string(r[1]) + " ");
        lines.push_back("");
    }
    lines.push_back("Web site: see the Help menu\x09");
    lines.push_back("E-mail: see the Help menu\x09");
    lines.push_back("");
    lines.push_back("Thank you for choosing us\x0A");
    // The table has 73 lines; blank space fills it up to the loop.
    while (lines.size() < 73)
        lines.push_back("");
    return lines;
}

QImage Placeholder()
{
    // The product picture is not among the resources: a plain framed plate.
    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(QColor(20, 40, 110));
    QPainter p(&img);
    p.setPen(QColor(220, 180, 60));
    p.drawRect(0, 0, 119, 39);
    p.drawText(img.rect(), Qt::AlignCenter, u"QorW"_qs);
    return img;
}

} // namespace

const std::vector<std::string>& CCreditsPanel::DefaultLines()
{
    static const std::vector<std::string> lines = MakeDefaultLines();
    return lines;
}

CCreditsPanel::CCreditsPanel(QWidget* parent) : QWidget(parent), m_lines(DefaultLines())
{
    setObjectName(u"430"_qs);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A missing bitmap would stop the scrolling with a message box, so a plate is registered under
    // the name unless a picture can already be loaded.
    if (controls::LoadBitmapResource(std::string(kPictureName)).isNull())
        controls::SetBitmapResource(std::string(kPictureName), Placeholder());
    resize(260, 160);
    m_running = SetTimer(kTimerId, kTimerMs) != 0;
}

CCreditsPanel::~CCreditsPanel() { KillTimer(kTimerId); }

CCreditsPanel* CCreditsPanel::CreatePanel(QWidget* aboutBox)
{
    auto* panel = new CCreditsPanel(aboutBox);
    panel->move(8, 8);
    panel->show();
    return panel;
}

void CCreditsPanel::SetLines(std::vector<std::string> lines)
{
    // The line now scrolling in is finished first; the new list then starts from its first entry.
    m_lines = std::move(lines);
    m_lineIndex = 0;
}

void CCreditsPanel::EnsurePicture()
{
    if (m_picture.size() == size() || (m_picture.isNull() && (width() <= 0 || height() <= 0)))
        return;
    QImage next(std::max(width(), 0), std::max(height(), 0), QImage::Format_RGB32);
    if (next.isNull()) {
        m_picture = next;
        return;
    }
    next.fill(Qt::black);
    if (!m_picture.isNull()) {
        QPainter p(&next);
        // Aligns the old picture with the bottom edge: growing from 160 to 200 rows draws it at y
        // = 40 under a black band, and shrinking to 100 draws it at y = -60 and loses the top 60
        // rows.
        p.drawImage(0, next.height() - m_picture.height(), m_picture);
    }
    m_picture = next;
}

LRESULT CCreditsPanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kTimerId) {
        if (m_running)
            Tick();
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void CCreditsPanel::Tick()
{
    if (!m_bitmapOnShow) {
        // A line of height 12 lasts 12 ticks: m_tick restarts at 1, eleven ticks raise it to 12,
        // and the next one takes a new line. While a bitmap is on show this count stands still and
        // PaintBottom decides when it ends.
        if (m_lineHeight > 0 && m_tick % m_lineHeight == 0) {
            m_tick = 1;
            m_line = m_lines.empty() ? std::string() : m_lines[static_cast<size_t>(m_lineIndex) % m_lines.size()];
            m_lineIndex = m_lines.empty() ? 0 : (m_lineIndex + 1) % static_cast<int>(m_lines.size());
            m_scrolled = 0;
            m_newLine = true;
        } else {
            ++m_tick;
        }
    }
    EnsurePicture();
    // Scroll the picture up one row.
    if (m_picture.height() > 1) {
        const int bpl = static_cast<int>(m_picture.bytesPerLine());
        uchar* bits = m_picture.bits();
        // Source and target overlap, hence memmove. The bottom row keeps its old pixels until
        // PaintBottom clears it.
        std::memmove(bits, bits + bpl, static_cast<size_t>(bpl) * (m_picture.height() - 1));
    }
    ++m_scrolled;
    PaintBottom();
    update();
}

void CCreditsPanel::PaintBottom()
{
    const int w = m_picture.width(), h = m_picture.height();
    COLORREF colour = 0xFFFFFF;
    int weight = FW_MEDIUM;
    int fontHeight = 12;
    bool bitmapLine = false;
    if (!m_line.empty()) {
        const char style = m_line.back();
        switch (style) {
        case kBitmap: bitmapLine = true; break;
        case kHeading: m_lineHeight = 12; colour = 0xFFFF00; break;
        case kTitle: m_lineHeight = 16; fontHeight = 16; weight = FW_BOLD; colour = 0x0000FF; break;
        case kSlogan: m_lineHeight = 14; fontHeight = 14; colour = 0x00FFFF; break;
        default: m_lineHeight = 12; break;
        }
        // Runs once per bitmap line, on its first row; later rows reuse the loaded image and its x
        // position.
        if (bitmapLine && !m_bitmapOnShow) {
            const std::string name = m_line.substr(0, m_line.size() - 1);
            m_bitmap = controls::LoadBitmapResource(name);
            if (m_bitmap.isNull()) {
                KillTimer(kTimerId);
                // Cleared before the message box opens, so a timer message that still arrives does
                // not reach Tick.
                m_running = false;
                char text[400];
                std::snprintf(text, sizeof text,
                              "Could not find bitmap resource \"%.300s\". Be sure to assign the bitmap a QUOTED "
                              "resource name",
                              name.c_str());
                AppMessageBox(GetSafeHwnd(), text, MB_OK);
                return;
            }
            m_lineHeight = std::max(1, m_bitmap.height());
            m_bitmapX = (w - m_bitmap.width()) / 2;
            m_bitmapOnShow = true;
        }
    }
    // A bitmap of 40 rows shows rows 0 to 39 while m_scrolled goes from 1 to 40. At 41 it is
    // dropped, this tick adds a black row, and setting m_tick to the height makes the next Tick
    // take a new line.
    if (m_bitmapOnShow && m_bitmap.height() < m_scrolled) {
        m_bitmap = QImage();
        m_bitmapOnShow = false;
        m_scrolled = 0;
        m_line.clear();
        m_tick = m_lineHeight; // the next line follows at once
    }
    if (m_picture.isNull())
        return;
    QPainter p(&m_picture);
    // Only the row that entered is drawn; the rows above moved up with it.
    const QRect bottom(0, h - 1, w, 1);
    if (m_firstPaint) {
        p.fillRect(m_picture.rect(), Qt::black);
        m_firstPaint = false;
    } else {
        p.fillRect(bottom, Qt::black);
    }
    p.setClipRect(bottom);
    const int s = m_scrolled;
    if (m_bitmapOnShow) {
        // Source row s - 1 of the picture lands on the bottom row.
        const int sw = std::max(1, m_bitmap.width() - 1);
        p.drawImage(QRect(m_bitmapX, h - 1, m_bitmap.width(), 1), m_bitmap, QRect(0, s - 1, sw, 1));
        return;
    }
    if (m_line.size() > 1) {
        const std::string text = m_line.substr(0, m_line.size() - 1);
        CFont font;
        font.CreateFont(fontHeight, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH, kFace);
        p.setFont(font.qfont());
        p.setPen(plat::ToQColor(colour));
        // The whole text is drawn on each tick but clipped to one row. With m_scrolled at 5 its
        // top lies at h - 5, so its fifth row lands on the bottom row, continuing the four already
        // moved up.
        p.drawText(QRect(0, h - s, w, m_lineHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   plat::DecodeText(950, text.c_str()));
        m_newLine = false;
    }
}

void CCreditsPanel::paintEvent(QPaintEvent*)
{
    EnsurePicture();
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}
