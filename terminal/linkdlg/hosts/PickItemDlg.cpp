/*
 * Shows a list of texts and reports the index of the picked one. Prompt, rows and preselection are
 * collected in members first and copied to the widgets by OnInitDialog, so they must be set before
 * the dialog opens.
 */
#include "terminal/linkdlg/hosts/PickItemDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

QString ShownPickItemDlg(const std::string& gbk)
{
    return plat::DecodeText(950, ConvertText(gbk.c_str()));
}

// The first n characters of a GBK text.
std::string FirstCharsPickItemDlg(const std::string& s, size_t n)
{
    // Counts characters, not bytes: for one ASCII letter followed by a two-byte character and n =
    // 2, i goes 0, 1, 3 and three bytes are kept. A lead byte at the very end counts as one, so i
    // never passes the size.
    size_t i = 0, chars = 0;
    while (i < s.size() && chars < n) {
        i += plat::IsLeadByte(936, static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        ++chars;
    }
    return s.substr(0, i);
}

} // namespace

CPickItemDlg::CPickItemDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"請選擇"_qs);
    auto* box = new QVBoxLayout(this);
    m_label = new QLabel(this);
    SetItemId(m_label, IDC_PROMPT);
    m_label->setWordWrap(true);
    box->addWidget(m_label);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(u"QListWidget::item { height: 18px; }"_qs);
    box->addWidget(m_list);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

void CPickItemDlg::AddItem(const std::string& gbk)
{
    m_items.push_back(FirstCharsPickItemDlg(gbk, kMaxItemText));
}

BOOL CPickItemDlg::OnInitDialog()
{
    m_label->setText(ShownPickItemDlg(m_prompt));
    m_list->clear();
    for (const std::string& s : m_items)
        m_list->addItem(ShownPickItemDlg(s));
    // An index outside the rows, such as -1, preselects nothing.
    if (m_selected >= 0 && m_selected < m_list->count())
        m_list->setCurrentRow(m_selected);
    return TRUE;
}

void CPickItemDlg::OnOK()
{
    const int row = m_list->currentRow();
    // A row can be current without being selected, so both are tested.
    if (row < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected())
        return;
    m_selected = row;
    EndDialog(IDOK);
}
