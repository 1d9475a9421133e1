/*
 * Shows read-only text in the user's font and scheme colours, makes web addresses clickable and
 * offers a context menu that sends commands to a window. The menu provider, command window and
 * source names are set through static functions and shared by all controls, while the font
 * settings are one global object that ApplyFont reads when called. SetTextWithLinks turns plain
 * text into HTML with anchors, and the mouse handlers look those anchors up to set the cursor and
 * open links. BuildContextMenu extends the provider's menu and connects its actions.
 */
#include "terminal/controls/RichTextCtrl.h"

#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"
#include "terminal/view/ColorScheme.h"

#include <QContextMenuEvent>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>

#include <cstring>
#include <strings.h>

namespace {

struct MenuState {
    CMyRichEditCtrl::MenuProvider provider;
    HWND main = nullptr;
    std::vector<std::string> sources;
};

MenuState& menuState()
{
    static MenuState s;
    return s;
}

} // namespace

TextFontSettings& CurrentTextFontSettings()
{
    static TextFontSettings s;
    return s;
}

void CMyRichEditCtrl::SetMenuProvider(MenuProvider provider) { menuState().provider = std::move(provider); }
void CMyRichEditCtrl::SetCommandWindow(HWND main) { menuState().main = main; }
void CMyRichEditCtrl::SetFundamentalSources(std::vector<std::string> names) { menuState().sources = std::move(names); }

CMyRichEditCtrl::CMyRichEditCtrl(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
}

LOGFONT CMyRichEditCtrl::MakeLogFont(const TextFontSettings& s)
{
    LOGFONT lf{};
    lf.lfHeight = s.height;
    lf.lfWeight = s.weight;
    // The face name is compared without regard to case, so "system" also gets the ANSI character
    // set.
    lf.lfCharSet = strcasecmp(s.face.c_str(), "System") == 0 ? ANSI_CHARSET : DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // At most LF_FACESIZE - 1 bytes are copied, and the structure was zeroed above, so a longer
    // name is cut but still ends in a zero.
    std::strncpy(lf.lfFaceName, s.face.c_str(), LF_FACESIZE - 1);
    return lf;
}

void CMyRichEditCtrl::ApplyFont()
{
    setUpdatesEnabled(false);
    m_lf = MakeLogFont(CurrentTextFontSettings());
    CFont font;
    font.CreateFontIndirect(&m_lf);
    setFont(font.qfont());
    // The document has a default font of its own, used for text without an explicit one, so it is
    // set along with the widget's.
    document()->setDefaultFont(font.qfont());
    setReadOnly(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, plat::ToQColor(SchemeColour(kSlotInfoText)));
    pal.setColor(QPalette::Base, plat::ToQColor(SchemeColour(kSlotInfoBackground)));
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    setTextColor(plat::ToQColor(SchemeColour(kSlotInfoText)));
    setUpdatesEnabled(true);
    viewport()->update();
}

// Null when the control has no menu number, no provider is set or the provider has no such menu;
// contextMenuEvent then falls back to the standard menu.
QMenu* CMyRichEditCtrl::BuildContextMenu()
{
    if (m_popupMenuIndex < 0 || !menuState().provider)
        return nullptr;
    QMenu* sub = menuState().provider(m_popupMenuIndex);
    if (!sub)
        return nullptr;
    // The provider may hand out the same menu each time, so the entries added last time go first
    // or they would pile up. An action already deleted with its menu reads as null here, and
    // deleting null does nothing.
    for (const QPointer<QAction>& a : m_added)
        delete a.data();
    m_added.clear();
    auto post = [](UINT command) {
        if (menuState().main)
            PostMessage(menuState().main, WM_COMMAND, command, 0);
    };
    if (m_popupMenuIndex == 3) {
        for (size_t i = 0; i < menuState().sources.size(); ++i) {
            // Commands follow the order of the names: the third source posts kFirstSourceCommand +
            // 2.
            const UINT command = kFirstSourceCommand + static_cast<UINT>(i);
            QAction* a = sub->addAction(plat::DecodeText(950, ConvertText(menuState().sources[i].c_str())));
            a->setData(command);
            m_added.push_back(a);
        }
    }
    for (QAction* a : sub->actions()) {
        // The mark keeps a reused menu from being connected again at each opening, which would
        // post one click several times.
        if (a->property("qorRouted").toBool())
            continue;
        a->setProperty("qorRouted", true);
        QObject::connect(a, &QAction::triggered, a, [a, post] {
            bool ok = false;
            // The command is read when the action fires; an action without a number, or with 0,
            // posts nothing.
            const UINT command = a->data().toUInt(&ok);
            if (ok && command)
                post(command);
        });
    }
    return sub;
}

void CMyRichEditCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = BuildContextMenu();
    if (!menu) {
        QTextEdit::contextMenuEvent(e);
        return;
    }
    menu->exec(e->globalPos());
}

QString CMyRichEditCtrl::LinkedHtml(const QString& source)
{
    static const QRegularExpression web(QStringLiteral(R"((?:https?://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString html = QStringLiteral("<pre style=\"white-space: pre-wrap; font-family: inherit;\">");
    QString text = source;
    // The pairs go first: replacing the single returns first would turn one line end into two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qsizetype at = 0;
    auto it = web.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Matching runs on the raw text and the pieces are escaped afterwards, so the match
        // offsets hold and an ampersand in an address is not seen as an entity.
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        QString url = m.captured();
        const QString shown = url;
        // The scheme is added to the link target only; the reader still sees the address as
        // written.
        if (url.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            url.prepend(QStringLiteral("http://"));
        // Both values go in with one arg call, because chained calls could take a percent escape
        // in an address for a place marker.
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), shown.toHtmlEscaped());
        at = m.capturedEnd();
    }
    html += text.mid(at).toHtmlEscaped();
    html += QStringLiteral("</pre>");
    return html;
}

void CMyRichEditCtrl::SetTextWithLinks(const QString& text)
{
    setHtml(LinkedHtml(text));
    // Without tracking, moves are reported only while a button is held, and the hand cursor would
    // not appear on hovering.
    viewport()->setMouseTracking(true);
}

void CMyRichEditCtrl::mouseMoveEvent(QMouseEvent* e)
{
    viewport()->setCursor(anchorAt(e->pos()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(e);
}

void CMyRichEditCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    const QString anchor = e->button() == Qt::LeftButton ? anchorAt(e->pos()) : QString();
    QTextEdit::mouseReleaseEvent(e);
    // The selection is tested after the base class has handled the release, so dragging a
    // selection that ends on a link does not open it.
    if (anchor.isEmpty() || textCursor().hasSelection())
        return;
    const std::string url = anchor.toStdString();
    // A handler in onLink replaces the default and gets the address without the IsWebAddress test;
    // otherwise anchors that fail that test do nothing.
    if (onLink)
        onLink(url);
    else if (plat::IsWebAddress(url))
        plat::OpenUrl(url);
}
