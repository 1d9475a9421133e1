/*
 * Holds two property pages that edit warning settings on screen and store them when OnOK runs. The
 * condition page fills its rows from ServerWarnings() and later reads the check marks back into
 * those records and into srvwarn.dat. The scope page copies the range and the custom list of
 * Alerts() in OnInitDialog, lets its buttons change the copy, and hands it back in OnOK. On the
 * scope page OnInitDialog therefore has to run before OnOK, otherwise the defaults (range 0, empty
 * list) would replace the stored settings.
 */
#include "terminal/warnings/WarnPagesExtra.h"

#include "terminal/warnings/WarnRecords.h"

#include "platform/ini/Profile.h"
#include "platform/ui/DialogParts.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/FrameRouting.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

const char* const kRadarPriorityText =
    "市场雷达优先级:\r\n\r\n 1.连续大量\r\n 2.停板预警\r\n 3.涨幅突破(跌幅跌破)\r\n 4.量比突破\r\n 5.巨额成交\r\n"
    " 6.大量成交\r\n 7.单笔异涨(单笔异跌)\r\n 8.低开长阳(高开长阴)\r\n 9.出现大买盘(出现大卖盘)\r\n10.创今日新高(创今日新低)\r\n";

CSrvWarnCheckPage::CSrvWarnCheckPage(QWidget* parent) : CPropertyPage(ConvertText("条件选择"), parent)
{
    auto* box = new QVBoxLayout(this);
    m_list = plat::ReportList(this, IDC_LIST, false);
    box->addWidget(m_list);
}

BOOL CSrvWarnCheckPage::OnInitDialog()
{
    m_list->setHeaderLabels({WarnDisplay("预警条件"), WarnDisplay("条件参数"), WarnDisplay("周期")});
    m_list->setColumnWidth(0, 210);
    m_list->setColumnWidth(1, 62);
    m_list->setColumnWidth(2, 50);
    FillList();
    m_list->setCurrentItem(nullptr);
    return TRUE;
}

// Rows and conditions do not line up one to one, because hidden conditions get no row. With
// condition 1 hidden, condition 2 sits in row 1, so each row carries its condition index as user
// data for OnOK.
void CSrvWarnCheckPage::FillList()
{
    m_list->clear();
    const ServerWarnList& list = ServerWarnings();
    const int count = ServerWarnConditionCount();
    for (int i = 0; i < count; ++i) {
        const ServerWarnCondition& c = list.items[i];
        // The short name may fill its array without a terminator, so the length is bounded by the
        // array size.
        const std::string name(c.shortName, strnlen(c.shortName, sizeof c.shortName));
        // A condition skipped here keeps its switch as it is, since OnOK goes through the rows and
        // not through the conditions.
        if (c.visibility < 0 || name.empty())
            continue;
        const std::string desc(c.description, strnlen(c.description, sizeof c.description));
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, WarnDisplay(name + " " + desc));
        row->setCheckState(0, c.enabled ? Qt::Checked : Qt::Unchecked);
        row->setText(1, QString::fromLatin1(ServerWarnParamText(c).c_str()));
        const char* period = WarnPeriodName(c.period);
        row->setText(2, period ? WarnDisplay(period) : QString());
        row->setData(0, Qt::UserRole, i);
    }
}

// Each switch is stored twice: in the record, where LookupServerWarnCondition sees it at once, and
// in the WARNFLAG section of the user's file.
void CSrvWarnCheckPage::OnOK()
{
    ServerWarnList& list = ServerWarnings();
    const std::string file = AppGlobals().userFolder + "srvwarn.dat";
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = m_list->topLevelItem(r);
        const int at = row->data(0, Qt::UserRole).toInt();
        // The index dates from FillList, so it is checked again against the present count before
        // it reaches the array.
        if (at < 0 || at >= ServerWarnConditionCount())
            continue;
        ServerWarnCondition& c = list.items[at];
        c.enabled = row->checkState(0) == Qt::Checked ? 1 : 0;
        char key[64], value[8];
        // The key joins number and short name: condition 12 named ABC gives "12#ABC". The
        // precision stops the read at the end of an unterminated name, and snprintf cuts the key
        // to 63 characters.
        std::snprintf(key, sizeof key, "%d#%.*s", c.number, static_cast<int>(strnlen(c.shortName, sizeof c.shortName)),
                      c.shortName);
        std::snprintf(value, sizeof value, "%d", c.enabled);
        WritePrivateProfileStringA("WARNFLAG", key, value, file.c_str());
    }
    // The polling asks for events only while a condition is on.
    SyncServerAlerts();
}

CWarnInfoPage::CWarnInfoPage(QWidget* parent) : CPropertyPage(ConvertText("其它设置"), parent)
{
    auto* box = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* names[3] = {"A股和中小企业板", "自选股", "自设监控股票"};
    for (int i = 0; i < 3; ++i) {
        m_ranges[i] = new QRadioButton(WarnDisplay(names[i]), this);
        // The control ids must stay consecutive, as button i gets IDC_RANGE0 + i (1846, 1847,
        // 1848).
        SetItemId(m_ranges[i], IDC_RANGE0 + i);
        group->addButton(m_ranges[i], i);
        left->addWidget(m_ranges[i]);
        // Qt sends clicked for a user's click but not for setChecked, so SetRange can check a
        // button without calling itself again.
        QObject::connect(m_ranges[i], &QRadioButton::clicked, this, [this, i] { SetRange(i); });
    }
    m_list = plat::ReportList(this, IDC_LIST, false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(WarnDisplay("添加"), this);
    m_delete = new QPushButton(WarnDisplay("删除"), this);
    m_clear = new QPushButton(WarnDisplay("清空"), this);
    SetItemId(m_add, IDC_ADD);
    SetItemId(m_delete, IDC_DELETE);
    SetItemId(m_clear, IDC_CLEAR);
    for (QPushButton* b : {m_add, m_delete, m_clear}) {
        // Without this Qt could let the Enter key press one of these buttons while the dialog has
        // the focus elsewhere.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    QObject::connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    QObject::connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
    left->addLayout(buttons);
    box->addLayout(left, 3);
    auto* priority = new QLabel(WarnDisplay(kRadarPriorityText), this);
    SetItemId(priority, IDC_PRIORITY);
    priority->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    box->addWidget(priority, 2);
}

BOOL CWarnInfoPage::OnInitDialog()
{
    m_list->setHeaderLabels({WarnDisplay("代码"), WarnDisplay("名称")});
    m_list->setColumnWidth(0, 80);
    // The stored range becomes an index into m_ranges, so it is forced into 0..2: a stored 7
    // selects 2, a stored -1 selects 0.
    range = std::clamp(Alerts().range, 0, 2);
    custom = Alerts().custom;
    m_ranges[range]->setChecked(true);
    FillList();
    // Checking the button above sends no clicked signal, so the list and its buttons get their
    // enabled state from this call.
    SetRange(range);
    return TRUE;
}

void CWarnInfoPage::SetRange(int r)
{
    range = std::clamp(r, 0, 2);
    if (m_ranges[range] && !m_ranges[range]->isChecked())
        m_ranges[range]->setChecked(true);
    // The list can be edited for range 2 alone. Its entries stay in the page's copy while another
    // range is chosen.
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_add, m_delete, m_clear})
        w->setEnabled(range == 2);
}

void CWarnInfoPage::FillList()
{
    m_list->clear();
    CStockDataStore* store = StockStore();
    for (const AlertStockEntry& e : custom) {
        // Market 255 or an empty code marks a slot that OnDelete has blanked.
        if (e.market == 255 || e.code[0] == 0)
            continue;
        // The entry holds six code bytes without a terminator; the zeroed buffer supplies it.
        char code[8] = {};
        std::memcpy(code, e.code, 6);
        // A security missing from the store still gets a row, with an empty name, so that the user
        // can see and delete it.
        StockRecord* s = store ? store->FindStock(code, e.market) : nullptr;
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, QString::fromLatin1(code));
        row->setText(1, s ? WarnNameDisplay(std::string(s->name, strnlen(s->name, sizeof s->name))) : QString());
        row->setData(0, Qt::UserRole, static_cast<int>(e.market));
    }
}

void CWarnInfoPage::OnAdd()
{
    std::vector<int> chosen;
    if (pickSecurities) {
        chosen = pickSecurities();
    } else {
        CSelectGpDlg dlg(this);
        if (dlg.DoModal() == IDOK)
            chosen.assign(dlg.result.begin(), dlg.result.end());
    }
    CStockDataStore* store = StockStore();
    for (int number : chosen) {
        StockRecord* s = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
        // Once the list holds kMaxCustomAlerts entries, the remaining choices are passed over
        // silently.
        if (!s || custom.size() >= kMaxCustomAlerts)
            continue;
        // A code identifies a security only together with its market, so both must match before a
        // choice counts as a duplicate.
        const bool held = std::any_of(custom.begin(), custom.end(), [s](const AlertStockEntry& e) {
            return e.market == s->market && std::strncmp(e.code, s->code, 6) == 0;
        });
        if (held)
            continue;
        AlertStockEntry e{};
        std::memcpy(e.code, s->code, 6);
        e.market = s->market;
        custom.push_back(e);
    }
    FillList();
}

// selectedItems returns a list of its own, so rows can be deleted while walking it; deleting an
// item also takes it out of the tree. The matching entries are blanked in place and not erased,
// which keeps the inner loop over custom valid.
void CWarnInfoPage::OnDelete()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    for (QTreeWidgetItem* row : selected) {
        const std::string code = row->text(0).toStdString();
        const int market = row->data(0, Qt::UserRole).toInt();
        for (AlertStockEntry& e : custom)
            if (e.market == market && std::strncmp(e.code, code.c_str(), 6) == 0) {
                std::memset(&e, 0, sizeof e);
                e.market = 255;
            }
        delete row;
    }
}

void CWarnInfoPage::OnClear()
{
    custom.clear();
    m_list->clear();
}

void CWarnInfoPage::OnOK()
{
    Alerts().range = range;
    std::vector<AlertStockEntry> kept;
    CStockDataStore* store = StockStore();
    // Blanked slots and securities the store does not know are dropped here, so the shared list
    // receives a compact set of entries.
    for (const AlertStockEntry& e : custom) {
        if (e.market == 255 || e.code[0] == 0)
            continue;
        char code[8] = {};
        std::memcpy(code, e.code, 6);
        if (store && store->FindStock(code, e.market))
            kept.push_back(e);
    }
    Alerts().custom = std::move(kept);
}
