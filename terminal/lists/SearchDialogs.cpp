/*
 * Lets the user start a text search in two ways: picking a recent search from a list, or typing
 * terms joined with "+" and choosing one of two ranges. Each dialog fills its controls in
 * OnInitDialog, and its OnOK copies the choice into members that the caller reads after IDOK;
 * without a usable choice the dialog stays open. Stored text passes through Shown on its way to
 * the screen, and typed text is encoded to code page 936 before it is split and merged into the
 * history kept in user.ini.
 */
#include "terminal/lists/SearchDialogs.h"

#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "shared/files/FileHelpers.h"
#include "terminal/view/Format.h"
#include "terminal/userfiles/SmallUserFiles.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"

#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace {

// The converted text is decoded as code page 950, so the argument must still be GBK; text that is
// already converted must not come through here.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

constexpr const char* kSection = "TXTFIND";
constexpr const char* kCountKey = "CACHENUM";
constexpr const char* kTextKey = "CACHETXT";

} // namespace

CRecentSearchDlg::CRecentSearchDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"最近檢索設置"_qs);
    auto* box = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setStyleSheet(u"QListWidget::item { height: 16px; }"_qs);
    box->addWidget(m_list);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"開始檢索"_qs);
    buttons.cancel->setText(u"關閉"_qs);
    box->addLayout(buttons.row);
}

BOOL CRecentSearchDlg::OnInitDialog()
{
    // The buffer has room for the maximum number of records because LoadRecentSearches is given no
    // size.
    std::vector<uint8_t> records(static_cast<size_t>(kRecentSearchSize) * kMaxRecentSearches);
    const int count = LoadRecentSearches(records.data());
    m_list->clear();
    for (int i = 0; i < count; ++i) {
        const char* rec = reinterpret_cast<const char*>(records.data()) + static_cast<size_t>(i) * kRecentSearchSize;
        // strnlen stops at the record's end, so a text that fills its record without a terminator
        // does not run on into the next one.
        const std::string text(rec, strnlen(rec, kRecentSearchSize));
        auto* item = new QListWidgetItem(Shown(text.c_str()), m_list);
        // The result travels with the item: the third entry carries 989 + 2 = 991.
        item->setData(Qt::UserRole, kFirstResult + i);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    return TRUE;
}

void CRecentSearchDlg::OnOK()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    m_result = item->data(Qt::UserRole).toInt();
    EndDialog(IDOK);
}

CInfoSearchDlg::CInfoSearchDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"資料檢索"_qs);
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(u"輸入股票代碼名稱或關鍵字:"_qs, this));
    m_combo = new QComboBox(this);
    SetItemId(m_combo, IDC_TEXT);
    m_combo->setEditable(true);
    box->addWidget(m_combo);
    m_first = new QRadioButton(this);
    SetItemId(m_first, IDC_FIRST_RANGE);
    m_second = new QRadioButton(this);
    SetItemId(m_second, IDC_SECOND_RANGE);
    box->addWidget(m_first);
    box->addWidget(m_second);
    auto* hint = new QLabel(u"找到的位置以紅色顯示，多個關鍵字以\"+\"連接"_qs, this);
    hint->setWordWrap(true);
    box->addWidget(hint);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
}

std::string CInfoSearchDlg::UserIni() const { return AppGlobals().userFolder + "user.ini"; }

// Empty terms are kept and counted, so "a++b" yields "a", "" and "b" with a count of 3, and a text
// without "+" yields one term. With a null out the terms are only counted; otherwise out needs
// room for maxTerms strings, and those past the returned count keep their old content.
int CInfoSearchDlg::SplitTerms(const std::string& text, std::string* out, int maxTerms)
{
    int count = 0;
    size_t start = 0;
    while (count < maxTerms) {
        const size_t plus = text.find('+', start);
        std::string term = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        TrimCString(term);
        if (out)
            out[count] = term;
        ++count;
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    return count;
}

BOOL CInfoSearchDlg::OnInitDialog()
{
    m_first->setText(Shown(firstRangeCaption.c_str()));
    m_second->setText(Shown(secondRangeCaption.c_str()));
    m_first->setEnabled(firstRangeEnabled != 0);
    m_second->setEnabled(secondRangeEnabled != 0);
    // The second test runs last, so with both ranges disabled the choice ends at 0.
    if (!firstRangeEnabled)
        rangeChoice = 1;
    if (!secondRangeEnabled)
        rangeChoice = 0;
    (rangeChoice == 1 ? m_second : m_first)->setChecked(true);

    char remembered[kMaxRemembered][30] = {};
    const std::string ini = UserIni();
    const int count = ReadNumberedProfileStrings(remembered, kTextKey, kSection, kMaxRemembered, kCountKey, ini.c_str());
    m_combo->clear();
    for (int i = 0; i < count; ++i)
        if (remembered[i][0])
            m_combo->addItem(Shown(remembered[i]));
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
    return TRUE;
}

void CInfoSearchDlg::OnOK()
{
    std::string text = plat::EncodeText(936, m_combo->currentText());
    TrimCString(text);
    if (text.empty())
        return;
    // The whole text is kept here, including terms past the tenth that SplitTerms drops.
    searchText = text;
    termCount = SplitTerms(text, terms, kMaxTerms);
    rangeChoice = m_second->isChecked() ? 1 : 0;

    // The combo holds display text, so its items are encoded like the new text before the two are
    // merged.
    std::vector<std::string> items;
    for (int i = 0; i < m_combo->count(); ++i)
        items.push_back(plat::EncodeText(936, m_combo->itemText(i)));
    char history[kMaxRemembered][kComboSlotSize] = {};
    const int made = UpdateComboHistory(history, text, items, kMaxRemembered);
    const std::string ini = UserIni();
    WriteNumberedProfileStrings(history, kTextKey, kSection, made, kCountKey, ini.c_str());
    EndDialog(IDOK);
}
