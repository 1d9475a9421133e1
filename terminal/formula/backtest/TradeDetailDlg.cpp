/*
 * Shows trade records as rows of a five-column tree, one row per record. The constructor builds
 * the widgets, then OnInitDialog sets headers and title and calls FillRows, which reads the public
 * records. Fixed texts go through ConvertText and are then decoded as code page 950, while
 * captionText is already in that form and is only decoded.
 */
#include "terminal/formula/backtest/TradeDetailDlg.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {
QString TradeDetailText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }
} // namespace

const char* TradeKindText(int kind)
{
    // Kind 0 falls to the default as an ordinary sale; -1 is the sale that closes a position still
    // open at the last bar.
    switch (kind) {
    case 3: return "满足条件";
    case 1: return "买入";
    case -1: return "清仓";
    default: return "卖出";
    }
}

CTradeDetailDlg::CTradeDetailDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QString::fromUtf16(u"說明：設定每次買入固定投入￥300000，一次性全部賣出"), this));
    m_list = new QTreeWidget(this);
    SetItemId(m_list, IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    box->addWidget(m_list, 1);
    resize(440, 320);
}

BOOL CTradeDetailDlg::OnInitDialog()
{
    static const struct { const char* text; int width; } columns[] = {
        {"时间", 120}, {"类型", 60}, {"价格(元)", 60}, {"交易量(股)", 80}, {"收益(元)", 80}};
    QStringList headers;
    for (const auto& c : columns)
        headers << TradeDetailText(c.text);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels(headers);
    for (int i = 0; i < 5; ++i) {
        m_list->setColumnWidth(i, columns[i].width);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    setWindowTitle(plat::DecodeText(950, captionText.c_str()) + TradeDetailText("交易明细"));
    FillRows();
    return TRUE;
}

void CTradeDetailDlg::FillRows()
{
    // Clearing first lets the list be filled again after records changes, without doubling rows.
    m_list->clear();
    for (const TradeRecord& r : records) {
        char date[40], price[32], shares[24] = "", profit[32] = "";
        std::snprintf(date, sizeof date, "%d年%d月%d日", r.Year(), r.Month(), r.Day());
        std::snprintf(price, sizeof price, "%.2f", double(r.price));
        // Zero shares leave the cell blank, as for the records of a condition.
        if (r.shares)
            std::snprintf(shares, sizeof shares, "%d", r.shares);
        // Buys carry no profit and stay blank; so does a sale whose profit rounds to nothing.
        if (std::fabs(r.profit) >= 0.0001f)
            std::snprintf(profit, sizeof profit, "%.2f", double(r.profit));
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, TradeDetailText(date));
        item->setText(1, TradeDetailText(TradeKindText(r.kind)));
        item->setText(2, QString::fromLatin1(price));
        item->setText(3, QString::fromLatin1(shares));
        item->setText(4, QString::fromLatin1(profit));
        for (int i = 0; i < 5; ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
    }
}

void CTradeDetailDlg::OnCancel()
{
    // Hiding does not trigger WA_DeleteOnClose, so deletion is requested here. It waits for the
    // event loop, so callers still on the stack keep a live object.
    hide();
    deleteLater();
}

int CTradeDetailDlg::RowCount() const { return m_list->topLevelItemCount(); }

std::vector<std::string> CTradeDetailDlg::RowTexts(int row) const
{
    std::vector<std::string> texts;
    // A row out of range gives a null item and so an empty vector.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        for (int i = 0; i < 5; ++i)
            texts.push_back(plat::EncodeText(950, item->text(i)));
    return texts;
}
