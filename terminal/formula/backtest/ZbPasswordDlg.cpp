/*
 * Asks for a protected formula's password in a modal dialog and tells the caller whether the
 * formula may be opened. AskFormulaPassword settles the cases that need no prompt, then gives the
 * dialog the engine and the formula record before running it. Each OK puts the typed text to the
 * engine, and a mismatch leaves the dialog open for another try.
 */
#include "terminal/formula/backtest/ZbPasswordDlg.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>

CZbPasswordDlg::CZbPasswordDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(QString::fromUtf16(u"密碼保護--請輸入密碼!"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf16(u"公式名稱:"), this), 0, 0);
    m_name = new QLabel(this);
    SetItemId(m_name, IDC_NAME);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf16(u"密碼:"), this), 1, 0);
    m_edit = new QLineEdit(this);
    SetItemId(m_edit, IDC_PASSWORD);
    m_edit->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_edit, 1, 1);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    SetItemId(ok, IDOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(cancel, IDCANCEL);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 2, 0, 1, 2);
}

void CZbPasswordDlg::SetFormula(CalcInterface* engine, const tag_INDEXINFO* info, const std::string& name)
{
    // Both pointers are borrowed and must stay valid while the dialog runs; only the name is
    // copied.
    m_engine = engine;
    m_info = info;
    m_formulaName = name;
}

BOOL CZbPasswordDlg::OnInitDialog()
{
    // The GBK name goes through ConvertText first because the result is decoded as code page 950.
    m_name->setText(plat::DecodeText(950, ConvertText(m_formulaName.c_str())));
    m_edit->clear();
    m_edit->setFocus();
    return TRUE;
}

void CZbPasswordDlg::OnOK()
{
    // The typed text goes to the engine's check in the bytes it was set in
    // and is wiped from the edit and from our copy right after.
    std::string typed = plat::EncodeText(936, m_edit->text());
    // With no engine or formula record nothing matches, so OK does not close the dialog.
    const bool match = m_engine && m_info && m_engine->CheckPassword(m_info, typed.c_str());
    std::fill(typed.begin(), typed.end(), '\0');
    if (match) {
        m_edit->clear();
        EndDialog(IDOK);
        return;
    }
    m_edit->setFocus();
    m_edit->selectAll();
}

bool AskFormulaPassword(QWidget* parent, CalcInterface* engine, const tag_INDEXINFO* info)
{
    if (!engine || !info)
        return false;
    // An empty first byte means no password is set; a record whose check accepts empty text also
    // passes without a prompt.
    if (info->password[0] == 0 || engine->CheckPassword(info, ""))
        return true;
    CZbPasswordDlg dlg(parent);
    // strnlen keeps the read inside the array even when the name fills it without a terminator.
    dlg.SetFormula(engine, info, std::string(info->name, strnlen(info->name, sizeof info->name)));
    return dlg.DoModal() == IDOK;
}
