/*
 * Shows a risk statement in red in a read-only edit and asks the user to agree or cancel.
 * ReadStatementFile supplies text for the constructor, which builds the whole dialog, and DoModal
 * turns the outcome into IDOK or IDCANCEL. An event filter on the edit limits what the keyboard
 * can do there.
 */
#include "trading/shell/controls/TransferRiskDlg.h"

#include "platform/fs/File.h"
#include "platform/gdi/Gdi.h"
#include "trading/shell/ShellEnv.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Upper limit passed to the file reader: 1,048,576 bytes.
constexpr size_t kMaxStatement = 1 << 20;
}

CTransferRiskDlg::CTransferRiskDlg(const std::string& statement, QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("银证转帐风险提示"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1477"));
    // The two leading line feeds leave two blank lines above the statement.
    QString text = QStringLiteral("\n\n") + wtshell::DisplayText(statement);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_edit->setPlainText(text);
    m_edit->setReadOnly(true);
    // Has to follow setReadOnly, which sets interaction flags of its own and would drop keyboard
    // selection.
    m_edit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_edit->setUndoRedoEnabled(false);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->setAcceptDrops(false);
    m_edit->installEventFilter(this);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, plat::ToQColor(RGB(255, 0, 0)));
    pal.setColor(QPalette::Base, plat::ToQColor(wtshell::SchemeColour(2)));
    m_edit->setPalette(pal);
    QPalette dp = palette();
    dp.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(1)));
    setPalette(dp);
    setAutoFillBackground(true);

    auto* agree = new QPushButton(wtshell::DisplayText("我同意"), this);
    // The object names are the values of IDOK and IDCANCEL, so item() finds the buttons by those
    // ids.
    agree->setObjectName(QStringLiteral("1"));
    auto* cancel = new QPushButton(wtshell::DisplayText("取 消"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(agree, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(agree);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    resize(420, 320);
}

QWidget* CTransferRiskDlg::item(int id) const { return findChild<QWidget*>(QString::number(id)); }

QString CTransferRiskDlg::text() const { return m_edit->toPlainText(); }

int CTransferRiskDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Returning true consumes an event before the edit sees it. Modifiers are not checked, so Shift
// with an arrow still extends a selection, while Ctrl+C is swallowed. Tab and Escape are stopped
// as well while the edit has the focus, so they neither move the focus nor close the dialog.
bool CTransferRiskDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return true;
        } else if (event->type() == QEvent::InputMethod || event->type() == QEvent::Drop) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A failed read returns an empty string and drops whatever the reader left in the buffer, so the
// caller cannot tell a failure from an empty file.
std::string CTransferRiskDlg::ReadStatementFile(const std::string& winPath)
{
    std::string text;
    if (!plat::ReadWholeFile(winPath, text, kMaxStatement)) return std::string();
    return text;
}
