/*
 * Reads lists of web pages from a configuration file and runs an MDI child frame that keeps itself
 * maximised and carries a menu built from such lists. Create copies the settings before anything
 * else, because the menu, the command target and the size limit are all read from that copy. From
 * then on the frame answers system commands in OnMessage, state changes in changeEvent and closing
 * in closeEvent. The last two share m_closing, which stops a frame on its way out from being
 * maximised again.
 */
#include "shared/controls/ChildFrame.h"

#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"

#include <QCloseEvent>
#include <QMdiArea>

#include <cstdio>

namespace {

// Cuts GBK text to at most max bytes without splitting a character.
std::string Cut(const char* text, size_t max)
{
    size_t n = 0;
    while (text[n] && n < max) {
        const bool lead = static_cast<unsigned char>(text[n]) >= 0x81 && static_cast<unsigned char>(text[n]) <= 0xFE;
        // With max 48 and 47 ASCII bytes before a two-byte character, n + 2 is 49, so 47 bytes are
        // kept. A lead byte right before the terminator is dropped too, so n cannot step past the
        // NUL.
        if (lead && (n + 2 > max || !text[n + 1]))
            break;
        n += lead ? 2 : 1;
    }
    return std::string(text, n);
}

void LoadList(const char* cfg, const char* titleKey, const char* defTitle, const char* countKey, const char* strKey,
              const char* urlKey, WebPageList& list)
{
    char buf[512];
    GetPrivateProfileString("Other", titleKey, defTitle, buf, sizeof(buf), cfg);
    list.title = buf;
    list.entries.clear();
    int count = static_cast<int>(GetPrivateProfileInt("Other", countKey, 0, cfg));
    // The limit also keeps the menu command ids apart: 20 entries from 33341 end at 33360, below
    // the second list's 33441. A negative count becomes 0.
    count = std::clamp(count, 0, CChildFrame::kMaxWebPages);
    for (int i = 0; i < count; ++i) {
        char key[32];
        WebPageEntry e;
        std::snprintf(key, sizeof(key), strKey, i);
        GetPrivateProfileString("Other", key, "", buf, sizeof(buf), cfg);
        e.name = Cut(buf, 48);
        std::snprintf(key, sizeof(key), urlKey, i);
        GetPrivateProfileString("Other", key, "", buf, sizeof(buf), cfg);
        e.url = Cut(buf, 148);
        list.entries.push_back(std::move(e));
    }
}

} // namespace

void LoadWebPageLists(const char* connectCfg, WebPageList& first, WebPageList& second)
{
    // Emptied before the null check, so a null path leaves no old entries behind.
    first = {};
    second = {};
    if (!connectCfg)
        return;
    LoadList(connectCfg, "MainWebTitle", "券商网", "WebPageNum", "WebPageStr%02d", "WebPageURL%02d", first);
    if (!first.entries.empty())
        LoadList(connectCfg, "MainWebTitle2", "", "WebPageNum2", "WebPageStr2%02d", "WebPageURL2%02d", second);
}

CChildFrame::CChildFrame()
{
    // No system menu box; the frame is never shown other than maximised.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // An accepted close deletes the frame, so it must live on the heap and pointers to it die with
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
}

CChildFrame::~CChildFrame() { m_closing = true; }

BOOL CChildFrame::Create(QMdiArea* area, QWidget* view, const Settings& settings)
{
    if (!area)
        return FALSE;
    m_settings = settings;
    if (view)
        setWidget(view);
    OnCreateClient();
    area->addSubWindow(this, windowFlags());
    ApplyMaxSize();
    showMaximized();
    return TRUE;
}

void CChildFrame::FillPopup(CNewMenu& popup, const WebPageList& list, UINT firstId)
{
    popup.CreatePopupMenu();
    popup.SetTarget(m_settings.commandTarget);
    const size_t n = std::min(list.entries.size(), static_cast<size_t>(kMaxWebPages));
    // A separator uses up its index, so id minus firstId stays the entry's index: with a separator
    // at 2, entry 3 still gets 33344.
    for (size_t i = 0; i < n; ++i) {
        const WebPageEntry& e = list.entries[i];
        if (e.url.empty())
            popup.AppendMenu(CNewMenu::MF_SEPARATOR);
        else
            popup.AppendMenu(CNewMenu::MF_STRING, firstId + static_cast<UINT>(i), ConvertText(e.name.c_str()));
    }
}

void CChildFrame::OnCreateClient()
{
    const bool simple = m_settings.simpleMode;
    m_menu.LoadMenu(simple ? kSimpleMenuResource : kMenuResource);
    m_menu.SetTarget(m_settings.commandTarget);
    if (!m_settings.first.entries.empty()) {
        FillPopup(m_web1, m_settings.first, kFirstWebCommand);
        m_menu.InsertPopup(simple ? 7 : 5, m_web1, ConvertText(m_settings.first.title.c_str()));
        if (!m_settings.second.entries.empty()) {
            FillPopup(m_web2, m_settings.second, kSecondWebCommand);
            m_menu.InsertPopup(simple ? 8 : 6, m_web2, ConvertText(m_settings.second.title.c_str()));
        }
    }
}

QSize CChildFrame::MaxTrackSize() const
{
    QSize size;
    if (!m_settings.maxChildSize || !m_settings.maxChildSize(size) || size.isEmpty())
        return QSize();
    if (m_settings.simpleMode)
        size.setHeight(std::max(size.height() - 20, 0));
    return size;
}

void CChildFrame::ApplyMaxSize()
{
    const QSize max = MaxTrackSize();
    // Without a limit the Qt maximum is set again, which lifts one applied earlier.
    setMaximumSize(max.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : max);
}

LRESULT CChildFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOMMAND) {
        // The low four bits of the command are masked off, so 0xF063 still counts as SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
        case SC_RESTORE: return 0;
        case SC_CLOSE:
            if (!m_permanent)
                close();
            return 0;
        case SC_MAXIMIZE: showMaximized(); return 0;
        default: break;
        }
    }
    if (message == WM_GETMINMAXINFO) {
        ApplyMaxSize();
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void CChildFrame::changeEvent(QEvent* e)
{
    QMdiSubWindow::changeEvent(e);
    // Whatever asked for it, a child frame goes back to maximised.
    if (e->type() == QEvent::WindowStateChange && !m_closing && !m_remaximising && !isMaximized()) {
        // Several state changes before the event loop runs again lead to one queued call.
        m_remaximising = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_remaximising = false;
                // Only the active frame: maximising another one would
                // activate it and take the activation back from the frame
                // the user just chose (the area maximises each frame it
                // activates anyway).
                if (!m_closing && (!mdiArea() || mdiArea()->activeSubWindow() == this))
                    showMaximized();
            },
            Qt::QueuedConnection);
    }
}

void CChildFrame::closeEvent(QCloseEvent* e)
{
    // Also stops closes that do not come through SC_CLOSE.
    if (m_permanent) {
        e->ignore();
        return;
    }
    m_closing = true;
    QMdiSubWindow::closeEvent(e);
    // The view may refuse to close; the frame then lives on and must go back to maximising itself.
    if (!e->isAccepted())
        m_closing = false;
}
