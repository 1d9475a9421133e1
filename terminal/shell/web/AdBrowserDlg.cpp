/*
 * Shows the page of one configured button in a dialog that the browser control fills completely.
 * The button index has to be chosen before OnInitDialog runs, since caption, size and link are
 * read there once.
 */
#include "terminal/shell/web/AdBrowserDlg.h"

#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

CAdBrowserDlg::CAdBrowserDlg(QWidget* parent) : plat::Dialog(parent), m_browser(new CWebBrowser2(this))
{
    SetItemId(this, IDD);
    SetItemId(m_browser, IDC_BROWSER);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_browser);
}

BOOL CAdBrowserDlg::OnInitDialog()
{
    const std::vector<AdButton>& buttons = AdButtons();
    // With no such button the dialog still opens, but untitled and empty.
    if (m_index < 0 || static_cast<size_t>(m_index) >= buttons.size())
        return TRUE;
    const AdButton& b = buttons[static_cast<size_t>(m_index)];
    setWindowTitle(plat::DecodeText(950, ConvertText(b.caption.c_str())));
    // A width of 0 becomes 100 and one of 5000 becomes 2000. Resizing comes first because the
    // centring below uses the resulting size.
    resize(std::clamp(b.dialogWidth, 100, 2000), std::clamp(b.dialogHeight, 60, 1500));
    // Centred on the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
    }
    // Its local pages come from the cache folder only.
    m_browser->localRoot = plat::ToNativePath(AppGlobals().userFolder + "hq_cache");
    // localRoot must be set by now: the control checks a file address against it during this call.
    m_browser->Navigate(b.link);
    return TRUE;
}
