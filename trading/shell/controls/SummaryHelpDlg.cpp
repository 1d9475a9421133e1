/*
 * Builds a small modeless window with one read-only edit that holds a fixed help text, and places
 * it against another dialog's right edge on request. The constructor does all the setup, so
 * ShowBeside can be called repeatedly on one object.
 */
#include "trading/shell/controls/SummaryHelpDlg.h"

#include "trading/shell/ShellEnv.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
const char kHelp[] =
    "[条件汇总]\r\n1 要显示各证券的汇总信息,请选择\"证券代码\"\r\n  \"证券名称\".\r\n2 要显示各股东的汇总信息,"
    "请选择\"股东代码\".\r\n3 要显示某字段的所有记录汇总值,请选择相应\r\n  的字段,同时确认不要选择\"证券代码\",\r\n"
    "  \"证券名称\",\"股东代码\".\r\n4 用户可自行确定自己的汇总条件组合.\r\n\r\r\n[证券汇总]\r\n"
    "自动快速显示各证券的汇总信息.要想取消汇总,请点击\"显示明细\"按钮.";
} // namespace

CSummaryHelpDlg::CSummaryHelpDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(wtshell::DisplayText("汇总说明"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1920"));
    m_edit->setReadOnly(true);
    QString text = wtshell::DisplayText(kHelp);
    // The order matters: the literal holds one "\r\r\n", which the replacement turns into "\r\n",
    // and the removal then drops the stray "\r".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(QLatin1Char('\r'));
    m_edit->setPlainText(text);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    resize(300, 260);
}

QWidget* CSummaryHelpDlg::item(int id) const { return findChild<QWidget*>(QString::number(id)); }

QString CSummaryHelpDlg::text() const { return m_edit->toPlainText(); }

void CSummaryHelpDlg::ShowBeside(const QWidget* conditionDialog)
{
    if (conditionDialog) {
        const QRect g = conditionDialog->frameGeometry();
        // QRect::right() is left + width - 1, so a frame at 100 with width 300 puts this window at
        // 400. Without a dialog the position stays as it is.
        move(g.right() + 1, g.top());
    }
    show();
    raise();
}
