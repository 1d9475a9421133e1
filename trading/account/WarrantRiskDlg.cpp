/*
 * Shows the warrant risk text in a modal dialog and tells the caller whether the customer accepted
 * it. The constructor builds the controls and loads the enciphered text, and the two radio buttons
 * then switch the OK button on and off. Key presses also run through an access-code matcher; a
 * completed code loads the plain copy, makes the box editable and shows the modify button, which
 * writes the text back enciphered and locks the box again.
 */
#include "trading/account/WarrantRiskDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/fs/Path.h"
#include "platform/gdi/Gdi.h"
#include "trading/account/AccountText.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"
#include "trading/shell/ShellEnv.h"

namespace {

// The configured folder wins over the one the platform reports. "C:\app" becomes "C:\app\", while
// an empty folder stays empty, so the file names then resolve as relative paths.
std::string RiskFolder()
{
    std::string folder = g_clientConfig.programFolder.empty() ? plat::GetProgramFolder() : g_clientConfig.programFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// The edit box works with bare line feeds, so CRLF is folded here and Text() expands it again for
// saving.
void ShowRiskText(QPlainTextEdit* edit, const std::string& gbk)
{
    QString shown = accounttext::LongDisplayText(gbk);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->setPlainText(shown);
}

} // namespace

std::string CWarrantRiskDlg::TextPath()
{
    return RiskFolder() + "权证风险.txt";
}

std::string CWarrantRiskDlg::PlainCopyPath()
{
    return RiskFolder() + "权证风险tmp.txt";
}

// The static outlives each dialog and is shared by all of them, and OnInitDialog does not reset
// it.
int& CWarrantRiskDlg::AccessPosition()
{
    static int position = 0;
    return position;
}

CWarrantRiskDlg::CWarrantRiskDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"權證風險說明書"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QString::number(IDC_TEXT));
    m_edit->setReadOnly(true);
    m_accept = new QRadioButton(QString::fromUtf16(u"接受"), this);
    m_accept->setObjectName(QString::number(IDC_ACCEPT));
    m_refuse = new QRadioButton(QString::fromUtf16(u"不同意"), this);
    m_refuse->setObjectName(QString::number(IDC_REFUSE));
    m_ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    m_ok->setObjectName(QString::number(IDC_OK));
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    cancel->setObjectName(QString::number(IDC_CANCEL));
    m_modify = new QPushButton(QString::fromUtf16(u"修改"), this);
    m_modify->setObjectName(QString::number(IDC_MODIFY));
    connect(m_accept, &QRadioButton::clicked, this, [this] { OnAccept(); });
    connect(m_refuse, &QRadioButton::clicked, this, [this] { OnRefuse(); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_modify, &QPushButton::clicked, this, [this] { OnModify(); });
    // The focused child receives keys before the dialog does, so each control is filtered for the
    // access code.
    for (QWidget* w : std::initializer_list<QWidget*> {m_edit, m_accept, m_refuse, m_ok, cancel, m_modify})
        w->installEventFilter(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(m_accept);
    choice->addWidget(m_refuse);
    choice->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_modify);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    resize(520, 420);
    // Must come last, since it uses the controls created above.
    OnInitDialog();
}

void CWarrantRiskDlg::OnInitDialog()
{
    m_ok->setEnabled(false);
    m_modify->setEnabled(false);
    m_modify->hide();
    m_accepted = 0;
    std::string text;
    // A missing or unreadable file, or one too large for the text buffer,
    // shows the fallback text; the customer can still go on.
    if (accounttext::ReadEncipheredText(TextPath(), TextFileKey(), text) != accounttext::TextRead::Ok)
        text = "没有风险说明书";
    ShowRiskText(m_edit, text);
    m_edit->setReadOnly(true);
}

QWidget* CWarrantRiskDlg::item(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

// Escape and closing the window end in reject(), so they count as IDCANCEL too.
int CWarrantRiskDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CWarrantRiskDlg::OnAccept()
{
    m_accepted = 1;
    // A click has already checked the button; this keeps the state right when the method is called
    // directly. setChecked() does not emit clicked, so there is no recursion.
    m_accept->setChecked(true);
    m_ok->setEnabled(true);
}

void CWarrantRiskDlg::OnRefuse()
{
    m_accepted = 0;
    m_refuse->setChecked(true);
    m_ok->setEnabled(false);
}

std::string CWarrantRiskDlg::Text() const
{
    QString shown = m_edit->toPlainText();
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return accounttext::LongGbkText(shown);
}

void CWarrantRiskDlg::SetText(const std::string& gbk)
{
    ShowRiskText(m_edit, gbk);
}

// isHidden() reads the button's own hidden flag, so the answer holds even while the dialog itself
// is not on screen.
bool CWarrantRiskDlg::Editing() const
{
    return !m_edit->isReadOnly() && !m_modify->isHidden();
}

// Returns false until the matcher reports the code complete, which lets the key go on to its
// control.
bool CWarrantRiskDlg::TakeChar(char c)
{
    if (!accounttext::AccessCodeMatcher(AccessPosition()).Feed(c))
        return false;
    std::string text;
    if (!accounttext::ReadPlainText(PlainCopyPath(), text))
        text = "没有风险说明书";
    ShowRiskText(m_edit, text);
    m_edit->setReadOnly(false);
    m_modify->setEnabled(true);
    m_modify->show();
    return true;
}

void CWarrantRiskDlg::OnModify()
{
    // Written beside the old file and renamed over it: a failed write
    // leaves the old text whole.
    accounttext::WriteEncipheredText(TextPath(), TextFileKey(), Text());
    m_modify->setEnabled(false);
    m_modify->hide();
    m_edit->setReadOnly(true);
}

// Call with key events only, because of the cast. Arrow keys (empty text), Enter (not printable)
// and Chinese characters (0x80 and above) stop before the matcher; "a" (0x61) reaches it.
bool CWarrantRiskDlg::TakeKey(QEvent* event)
{
    const QString t = static_cast<QKeyEvent*>(event)->text();
    return t.size() == 1 && t[0].unicode() < 0x80 && t[0].isPrint() && TakeChar(char(t[0].unicode()));
}

bool CWarrantRiskDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Kept for comparing addresses in keyPressEvent, never to be dereferenced there. Returning
        // true below swallows the completing key, so it is not typed into the newly opened text.
        m_taken = event;
        if (TakeKey(event))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Without the check, one key press could feed the matcher twice and upset the code's sequence. The
// base call keeps Enter and Escape working.
void CWarrantRiskDlg::keyPressEvent(QKeyEvent* event)
{
    // A key a child let through has been taken by the filter already.
    if (event == m_taken)
        m_taken = nullptr;
    else
        TakeKey(event);
    QDialog::keyPressEvent(event);
}

// Choosing accept and then cancelling still gives false, since both tests must hold.
bool RunWarrantRiskDialog(QWidget* parent)
{
    CWarrantRiskDlg dialog(parent);
    return dialog.DoModal() == IDOK && dialog.Accepted() == 1;
}
