/*
 * Offers a short list of user names and hands back the one picked. The caller fills users before
 * the dialog runs; OnInitDialog lists them, and OnOK, reached by the button or a double click,
 * copies the selected name into chosen.
 */
#include "terminal/linkdlg/login/LoginUserPickDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {

QString ShownLoginUserPickDlg(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

} // namespace

CLoginUserPickDlg::CLoginUserPickDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"選擇您使用的登錄用戶"_qs);
    auto* box = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setStyleSheet(u"QListWidget::item { height: 16px; }"_qs);
    box->addWidget(m_list);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

BOOL CLoginUserPickDlg::OnInitDialog()
{
    m_list->clear();
    for (size_t i = 0; i < users.size() && i < kMaxUsers; ++i)
        m_list->addItem(ShownLoginUserPickDlg(users[i].substr(0, 50)));
    if (m_list->count())
        m_list->setCurrentRow(0);
    return TRUE;
}

void CLoginUserPickDlg::OnOK()
{
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected())
        return;
    // The row indexes users directly because the list was filled from its front in the same order.
    // The cut to 50 bytes matches the one made for display.
    chosen = users[size_t(row)].substr(0, 50);
    EndDialog(IDOK);
}
