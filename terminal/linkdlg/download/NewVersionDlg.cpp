/*
 * Shows the notice of a new version and turns the user's answer into messages to the main window
 * or a stored reminder choice. OnInitDialog fills in the texts and locks the close button and the
 * reminder box when the update is mandatory. An optional update stores the reminder choice whether
 * the user upgrades or closes; a mandatory one skips that and asks the main window to close after
 * starting the updater. mainWindow and quitFlag may be null, but choices is used unchecked and
 * must point to an object.
 */
#include "terminal/linkdlg/download/NewVersionDlg.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// An empty function means that OnLink uses the platform's opener.
CNewVersionDlg::Opener& opener()
{
    static CNewVersionDlg::Opener o;
    return o;
}

QString ShownNewVersionDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

} // namespace

void CNewVersionDlg::SetOpener(Opener o)
{
    opener() = std::move(o);
}

CNewVersionDlg::CNewVersionDlg(float version, int updateKind, std::string notes, QWidget* parent)
    : plat::Dialog(parent), m_version(version), m_kind(updateKind), m_notes(std::move(notes))
{
    SetItemId(this, IDD);
    setWindowTitle(u"發現了新版本"_qs);
    auto* column = new QVBoxLayout(this);
    m_text = new QLabel(this);
    SetItemId(m_text, IDC_TEXT);
    column->addWidget(m_text);
    m_browser = new QTextBrowser(this);
    SetItemId(m_browser, IDC_NOTES);
    // With link opening off, a click still emits anchorClicked but the browser does not leave the
    // notes for the target page.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    column->addWidget(m_browser, 1);
    m_noHint = new QCheckBox(u"一星期內不要提醒我"_qs, this);
    SetItemId(m_noHint, IDC_NO_HINT);
    column->addWidget(m_noHint);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* upgrade = new QPushButton(u"升級到新版本"_qs, this);
    SetItemId(upgrade, IDC_UPGRADE);
    upgrade->setDefault(true);
    m_close = new QPushButton(u"關閉"_qs, this);
    SetItemId(m_close, IDCANCEL);
    row->addWidget(upgrade);
    row->addWidget(m_close);
    column->addLayout(row);
    QObject::connect(upgrade, &QPushButton::clicked, this, [this] { OnUpgrade(); });
    QObject::connect(m_browser, &QTextBrowser::anchorClicked, this,
                     [this](const QUrl& url) { OnLink(url.toString().toStdString()); });
}

QString CNewVersionDlg::NotesHtml(const QString& notes)
{
    // The set holds ASCII characters without blanks, so a link ends where Chinese text follows
    // directly.
    static const QRegularExpression link(uR"(((?:https?|ftp)://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)"_qs);
    QString html;
    qsizetype at = 0;
    auto it = link.globalMatch(notes);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        html += notes.mid(at, m.capturedStart() - at).toHtmlEscaped();
        const QString target = m.captured(0);
        const QString href = target.startsWith(u"www."_qs) ? u"http://"_qs + target : target;
        html += u"<a href=\""_qs + href.toHtmlEscaped() + u"\">"_qs + target.toHtmlEscaped() + u"</a>"_qs;
        at = m.capturedEnd();
    }
    html += notes.mid(at).toHtmlEscaped();
    // Done last, because escaping would turn the inserted tags into visible text.
    html.replace(u"\n"_qs, u"<br>"_qs);
    return html;
}

BOOL CNewVersionDlg::OnInitDialog()
{
    m_text->setText(ShownNewVersionDlg(VersionNoticeText(m_version, m_kind).c_str()));
    m_browser->setHtml(NotesHtml(ShownNewVersionDlg(m_notes.c_str())));
    m_noHint->setChecked(choices->weekNoHint);
    if (m_kind == kMandatoryUpdate) {
        m_close->setEnabled(false);
        m_noHint->setEnabled(false);
    }
    return TRUE;
}

void CNewVersionDlg::OnLink(const std::string& url)
{
    // Qt stacks override cursors, so each set needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (opener())
        opener()(url);
    else
        plat::OpenUrl(url);
    QApplication::restoreOverrideCursor();
}

void CNewVersionDlg::StoreChoice()
{
    // A date preset in today replaces the clock. The sum builds yyyymmdd: year 2000, month 3, day
    // 5 give 20000000 + 300 + 5 = 20000305.
    int date = today;
    if (date == 0) {
        const QDate d = QDate::currentDate();
        date = d.year() * 10000 + d.month() * 100 + d.day();
    }
    StoreReminderChoice(choices, m_noHint->isChecked(), date);
}

void CNewVersionDlg::OnUpgrade()
{
    // Posted messages keep their order, so the main window gets the updater command before
    // WM_CLOSE. The quit flag is set before the close is posted, so it is in place when the window
    // handles it.
    if (mainWindow)
        PostMessage(mainWindow, WM_COMMAND, kStartUpdaterCommand, 0);
    if (m_kind == kMandatoryUpdate) {
        if (quitFlag)
            *quitFlag = true;
        if (mainWindow)
            PostMessage(mainWindow, WM_CLOSE, 0, 0);
    } else {
        StoreChoice();
    }
    EndDialog(IDOK);
}

void CNewVersionDlg::OnCancel()
{
    // Disabling the button does not cover other ways into OnCancel, so a mandatory update is
    // refused here as well.
    if (m_kind == kMandatoryUpdate)
        return;
    StoreChoice();
    EndDialog(IDCANCEL);
}
