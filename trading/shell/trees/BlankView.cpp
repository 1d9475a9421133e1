/*
 * Paints a pane with a centred bitmap, or with a plain scheme colour when there is none.
 * OnInitialUpdate picks a file name, loads it and passes the image to SetPicture, which keeps it
 * twice: m_picture gives the size and the empty test, m_bitmap is what OnPaint copies to the
 * screen. Both must change together, so a new picture goes through SetPicture.
 */
#include "trading/shell/trees/BlankView.h"

#include "platform/fs/Path.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/trees/PaneSwitch.h"

#include <QScrollBar>

#include <QImageReader>

namespace {
constexpr int kBlankBackgroundSlot = 5;
} // namespace

CBlankView::CBlankView(QWidget* parent, bool largeWelcome) : plat::WndWidget(parent), m_large(largeWelcome)
{
    setObjectName(QStringLiteral("blank"));
}

std::string CBlankView::PictureFile() const
{
    const char* name = "welcome.bmp";
    if (g_brokerSettings.AUTOSIZEBMP)
        name = m_large ? "welcomebig.bmp" : "welcomesmall.bmp";
    return g_programFolder + name;
}

QImage CBlankView::LoadWelcomePicture(const std::string& winPath)
{
    QImageReader reader(QString::fromStdString(plat::ToNativePath(winPath)), "bmp");
    // Keeps the reader on the BMP format, so a file of another kind under this name is refused.
    reader.setDecideFormatFromContent(false);
    // The size is asked before decoding, so the limits act before the pixels are read: 8000 x 4000
    // passes, 8000 x 5000 exceeds the 33,554,432 pixels.
    const QSize size = reader.size();
    // A file that is no bitmap, or one too large to hold, shows no picture.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > kMaxPictureSide ||
        size.height() > kMaxPictureSide || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

void CBlankView::SetPicture(const QImage& picture)
{
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    m_bitmap.DeleteObject();
    if (!m_picture.isNull())
        m_bitmap.FromImage(m_picture);
    Invalidate();
    update();
}

void CBlankView::OnInitialUpdate()
{
    RestartIdleTimer();
    trees::ShowFullTitle();
    SetPicture(LoadWelcomePicture(PictureFile()));
}

void CBlankView::OnPaint(CDC* dc)
{
    const CRect client = GetClientRect();
    const COLORREF background = wtshell::SchemeColour(kBlankBackgroundSlot);
    if (m_picture.isNull()) {
        dc->FillSolidRect(&client, background);
        return;
    }
    const int pw = m_picture.width(), ph = m_picture.height();
    // A picture that covers the pane in both directions needs no background.
    if (pw < client.Width() || ph < client.Height())
        dc->FillSolidRect(&client, background);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(&m_bitmap);
    // Centred; a picture larger than the pane is clipped on every side.
    const int left = (client.Width() - pw) / 2;
    const int top = (client.Height() - ph) / 2;
    // A picture 800 wide in a pane 600 wide gets left = -100, so its columns 100 to 699 show.
    dc->BitBlt(left, top, pw, ph, &memory, 0, 0, SRCCOPY);
    // m_bitmap must not stay selected in the memory context, since SetPicture deletes it later.
    memory.SelectObject(old);
}

LRESULT CBlankView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The answer of a form that is gone: free the slot, drop the answer.
    if (message == kMsgReplyReady) {
        ReleaseRequestSlot();
        return 0;
    }
    // The base class goes first, so a bar shown during its size handling is still hidden below.
    const LRESULT result = plat::WndWidget::OnMessage(message, wParam, lParam);
    // The pane shows no scroll bar after a size change, whoever gave it one.
    if (message == WM_SIZE)
        HideScrollBars();
    return result;
}

void CBlankView::HideScrollBars()
{
    for (QScrollBar* bar : findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        bar->hide();
}
