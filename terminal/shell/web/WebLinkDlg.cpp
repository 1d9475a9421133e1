/*
 * Asks the user for the description and address of a web link. The caller fills the public strings
 * and runs the dialog; OnInitDialog copies them into the edit boxes, and OnOK copies the boxes
 * back and closes the dialog when neither is empty. The strings hold code page 936 bytes while the
 * widgets hold Unicode, so text is converted in both directions.
 */
#include "terminal/shell/web/WebLinkDlg.h"

#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The caption goes through ConvertText and is then read as code page 950, unlike the two field
// texts, which are decoded from 936.
QString LinkDlgShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// Trims before encoding, so a box with nothing but blanks yields an empty string and counts as
// missing in OnOK.
std::string Trimmed(const QString& text) { return plat::EncodeText(936, text.trimmed()); }

} // namespace

CWebLinkDlg::CWebLinkDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf16(u"描述:"), this), 0, 0);
    m_description = new QLineEdit(this);
    m_description->setMaxLength(8);
    SetItemId(m_description, IDC_DESCRIPTION);
    grid->addWidget(m_description, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf16(u"(輸入不超過4個漢字)"), this), 0, 2);
    grid->addWidget(new QLabel(QString::fromUtf16(u"網址:"), this), 1, 0);
    m_address = new QLineEdit(this);
    m_address->setMinimumWidth(320);
    SetItemId(m_address, IDC_ADDRESS);
    grid->addWidget(m_address, 1, 1, 1, 2);
    auto* note = new QGroupBox(QString::fromUtf16(u"注意事項"), this);
    auto* noteBox = new QVBoxLayout(note);
    noteBox->addWidget(new QLabel(QString::fromUtf16(u"網址中的股票代碼請寫成xxxxxx,市場(sz或sh)請寫成!!\n"
                                                      u"例如: http://quote.example.com/!!xxxxxx.html"),
                                  note));
    grid->addWidget(note, 2, 0, 1, 3);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(ok, IDOK);
    SetItemId(cancel, IDCANCEL);
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 3, 0, 1, 3);
}

BOOL CWebLinkDlg::OnInitDialog()
{
    setWindowTitle(LinkDlgShown(caption.c_str()));
    m_description->setText(plat::DecodeText(936, description.c_str()));
    m_address->setText(plat::DecodeText(936, address.c_str()));
    return TRUE;
}

void CWebLinkDlg::OnOK()
{
    // Both strings are overwritten before the check, so after a refused OK they already hold the
    // trimmed input, which is then written back into the boxes.
    description = Trimmed(m_description->text());
    address = Trimmed(m_address->text());
    if (!description.empty() && !address.empty()) {
        EndDialog(IDOK);
        return;
    }
    AppMessageBox(GetSafeHwnd(), "请填写完整!", MB_OK | MB_ICONWARNING);
    m_description->setText(plat::DecodeText(936, description.c_str()));
    m_address->setText(plat::DecodeText(936, address.c_str()));
}
