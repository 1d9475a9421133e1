/*
 * Holds two modal dialogs, one for choosing securities and one for choosing a date interval. In
 * the picker, a tab fills the category list, a category row is turned into a set of stock numbers,
 * and those become list items that carry their number; OnOK gathers the selected numbers into
 * `result`. A key typed in the dialog can open the keyboard genie instead, whose choice becomes
 * the result directly. Callers set the option fields before the dialog starts, because
 * OnInitDialog reads them to choose titles, tabs and starting values.
 */
#include "terminal/shell/dispatch/SecurityPicker.h"

#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/market/MarketCache.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/trees/TreePanel.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cctype>
#include <cstring>

namespace {

// Converts GBK text to the display script and decodes the resulting code page 950 bytes for Qt.
// Null is taken as an empty text.
QString PickerText(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk ? gbk : "")); }

// Extended markets count as present when some are configured or when the table state has them
// switched on; either is enough.
bool HasDS() { return Shell().connect.extMarkets.size() > 0 || TableState().extMarketOn; }

// The index each built-in fund follows, in its own market.
const char* EtfIndexOf(const std::string& code)
{
    // A fund and its index must belong to the same market, because OtherRows looks the index up in
    // the market of the bound security. For example, 510050 leads to 000016.
    static const char* const kPairs[][2] = {{"510050", "000016"}, {"510180", "000010"}, {"510880", "000015"},
                                            {"159901", "399004"}, {"159902", "399101"}};
    for (const auto& p : kPairs)
        if (code == p[0])
            return p[1];
    // Null tells OtherRows that the security is not one of these funds, and no index row is added.
    return nullptr;
}

} // namespace

// Builds the controls and connects them, but leaves the tabs empty. What depends on the option
// fields waits for OnInitDialog, since a caller can set them only after construction.
CSelectGpDlg::CSelectGpDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(PickerText("選擇品種"));
    auto* layout = new QVBoxLayout(this);
    m_tabBar = new QTabBar(this);
    SetItemId(m_tabBar, 1221);
    layout->addWidget(m_tabBar);
    auto* lists = new QHBoxLayout;
    m_categories = new QListWidget(this);
    SetItemId(m_categories, 1219);
    m_categories->setFixedWidth(112);
    m_securities = new QListWidget(this);
    SetItemId(m_securities, 1220);
    m_securities->setViewMode(QListView::ListMode);
    m_securities->setFlow(QListView::TopToBottom);
    // Together with the top-to-bottom flow this starts a new column when one is full, and Adjust
    // lays the columns out again on resizing.
    m_securities->setWrapping(true);
    m_securities->setResizeMode(QListView::Adjust);
    lists->addWidget(m_categories);
    lists->addWidget(m_securities, 1);
    layout->addLayout(lists, 1);
    auto* buttons = new QHBoxLayout;
    m_hint = new QLabel(PickerText("按Ctrl或Shift多選,可用鍵盤精靈"), this);
    SetItemId(m_hint, 1222);
    m_all = new QPushButton(PickerText("全選"), this);
    SetItemId(m_all, 1408);
    auto* ok = new QPushButton(PickerText("确定"), this);
    SetItemId(ok, IDOK);
    auto* cancel = new QPushButton(PickerText("取消"), this);
    SetItemId(cancel, IDCANCEL);
    buttons->addWidget(m_hint, 1);
    buttons->addWidget(m_all);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(520, 360);
    // Connected before any tab exists, so OnInitDialog has to block the signal while it adds them.
    QObject::connect(m_tabBar, &QTabBar::currentChanged, this, [this](int tab) { SelectTab(tab); });
    QObject::connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) { SelectCategory(row); });
    QObject::connect(m_all, &QPushButton::clicked, this, [this] {
        m_securities->setFocus();
        m_securities->selectAll();
    });
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Uses the TabKind value as an index, so kNames must follow the order of that enum. The names come
// out in the order of m_tabs, which may leave some kinds out.
std::vector<std::string> CSelectGpDlg::TabNames() const
{
    static const char* const kNames[] = {"分类", "地区板块", "行业板块", "概念板块", "组合板块", "用户板块",
                                         "扩展行情", "其它"};
    std::vector<std::string> names;
    for (TabKind t : m_tabs)
        names.push_back(kNames[t]);
    return names;
}

// Settles the selection mode first, then the tabs, the categories and, for modes 1 and 3, the
// securities. The later steps read what the earlier ones set. Other modes open with an empty
// security list until a category is picked.
BOOL CSelectGpDlg::OnInitDialog()
{
    if (mode == 1)
        setWindowTitle(PickerText("选择叠加的品种"));
    else if (mode == 2)
        setWindowTitle(PickerText("选择基准股票"));
    else if (mode == 3)
        setWindowTitle(PickerText("选择对照品种"));
    if (single) {
        m_securities->setSelectionMode(QAbstractItemView::SingleSelection);
        m_hint->setText(PickerText("仅单选，可用键盘精灵选择"));
        // Selecting everything makes no sense with single selection, so the button is hidden.
        m_all->hide();
    } else {
        m_securities->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // m_tabs runs parallel to the tab bar: a tab's index there is its index here. The optional
    // kinds are therefore appended before the bar is filled.
    m_tabs = {Category, Region, Industry, Concept, Combination, User};
    if (HasDS() && extTab)
        m_tabs.push_back(Extended);
    const bool withOther = mode == 1 || mode == 3;
    if (withOther)
        m_tabs.push_back(Other);
    {
        // QTabBar makes the first added tab current and signals it, which would fill the lists too
        // early.
        const QSignalBlocker block(m_tabBar);
        for (const std::string& n : TabNames())
            m_tabBar->addTab(PickerText(n.c_str()));
        // Other is pushed last, so it is the last index: 7 when Extended is present, 6 when it is
        // not.
        m_tabBar->setCurrentIndex(withOther ? static_cast<int>(m_tabs.size()) - 1 : 0);
    }
    // Called by hand because the blocked signal did not do it.
    FillCategories();
    if (withOther) {
        // With the signal blocked, the direct call below is the one time the category is loaded.
        const QSignalBlocker block(m_categories);
        m_categories->setCurrentRow(0);
        SelectCategory(0);
        m_securities->setFocus();
        // Maps the market value to a row of OtherRows. When its three leading indexes are all
        // found, 1 selects 999999 in row 0, 0 selects 399001 in row 1 and 47 selects 399300 in row
        // 2. Other values select nothing.
        const int row = preselect == 1 ? 0 : preselect == 0 ? 1 : preselect == 47 ? 2 : -1;
        if (row >= 0 && row < m_securities->count())
            m_securities->setCurrentRow(row);
    }
    return TRUE;
}

void CSelectGpDlg::SelectTab(int tab)
{
    (void)tab;
    // Reads the current index from the tab bar, which has already changed when the signal arrives,
    // so the parameter is not needed.
    FillCategories();
    // The refill emits no row change, so the securities of the previous tab would stay visible
    // without this.
    m_securities->clear();
}

// The order in which rows are added is a contract with SelectCategory, which receives only the row
// number and works out the category from it.
void CSelectGpDlg::FillCategories()
{
    const QSignalBlocker block(m_categories);
    m_categories->clear();
    const int tab = m_tabBar->currentIndex();
    if (tab < 0 || tab >= static_cast<int>(m_tabs.size()))
        return;
    const ExtMarketTable& ext = ExtMarkets();
    switch (m_tabs[static_cast<size_t>(tab)]) {
    case Category:
        for (const char* n : kCategoryListNames)
            m_categories->addItem(PickerText(n));
        // True when extended markets are present or when the caller did not ask for their tab. The
        // markets follow the built-in names, and SelectCategory expects them from row 18 on, so
        // kCategoryListNames must have 18 entries.
        if (!(!HasDS() && extTab))
            for (int i = 0; i < ext.count && i < 64; ++i)
                m_categories->addItem(PickerText(FieldText(ext.records[i].name, sizeof ext.records[i].name).c_str()));
        break;
    case Region:
        for (const char* n : kRegionBlockNames)
            m_categories->addItem(PickerText(n));
        break;
    case Industry:
        for (const char* n : kIndustryBlockNames)
            m_categories->addItem(PickerText(n));
        break;
    case Concept:
        for (int i = 0; i < SpecialBlocks().count && i < kMaxSpecialBlocks; ++i)
            m_categories->addItem(
                PickerText(FieldText(SpecialBlocks().entries[i].name, sizeof SpecialBlocks().entries[i].name).c_str()));
        break;
    case Combination:
        for (int i = 0; i < ConceptBlocks().count && i < kMaxConceptBlocks; ++i)
            m_categories->addItem(
                PickerText(ListBlockName(4, i).c_str()));
        break;
    case User:
        // These two fixed rows push the user blocks down, so block 0 is row 2; SelectCategory
        // subtracts the 2 again.
        m_categories->addItem(PickerText("自选股"));
        m_categories->addItem(PickerText("条件股"));
        for (const UserBlockEntry& b : UserBlockList())
            m_categories->addItem(PickerText(b.name.c_str()));
        break;
    case Extended:
        for (int i = 0; i < ext.count && i < 64; ++i)
            m_categories->addItem(PickerText(FieldText(ext.records[i].name, sizeof ext.records[i].name).c_str()));
        break;
    case Other: m_categories->addItem(PickerText(mode == 1 ? "叠加品种" : "对照品种")); break;
    }
}

// Collects the stock numbers offered for overlay or comparison: three market indexes, the index of
// a bound fund, then the securities related to the bound one. Without a store the list is empty.
std::vector<int> CSelectGpDlg::OtherRows() const
{
    std::vector<int> rows;
    CStockDataStore* store = StockStore();
    if (!store)
        return rows;
    // Stops at the first index that is not found instead of skipping it, so a later index cannot
    // move up into the row of a missing one.
    for (const char* code : {"999999", "399001", "399300"}) {
        // 999999 is looked up in market 1, the two codes starting with 3 in market 0.
        const int market = code[0] == '9' ? 1 : 0;
        const int16_t n = store->GetNumberByCodeInMarket(code, market);
        if (n < 0)
            break;
        rows.push_back(n);
    }
    // With no bound security there is nothing to relate to, and the indexes alone are offered.
    if (!bound)
        return rows;
    const std::string code = FieldText(bound->code, sizeof bound->code);
    if (const char* index = EtfIndexOf(code)) {
        const int16_t n = store->GetNumberByCodeInMarket(index, bound->market);
        if (n >= 0)
            rows.push_back(n);
    }
    // Index codes: Shanghai's 0xxxxx and 999999, Shenzhen's 39xxxx.
    const bool index = (bound->market == 1 && (code[0] == '0' || code == "999999")) ||
                       (bound->market == 0 && code.compare(0, 2, "39") == 0);
    // A bound index gets no related securities.
    if (index)
        return rows;
    std::vector<RelatedStockEntry> related(100);
    const int count = store->GetRelatedStocks(bound, related.data(), 100);
    // The second limit keeps the loop inside the buffer even if the reported count is larger than
    // 100.
    for (int i = 0; i < count && i < 100; ++i) {
        const RelatedStockEntry& r = related[static_cast<size_t>(i)];
        const std::string c = FieldText(r.code, sizeof r.code);
        const StockRecord* rec = nullptr;
        // A four-character code is tried in extended market 31, then in 32, then in 31 with an
        // "HK" prefix: 0005 is finally looked up as HK0005. Codes of other lengths use the market
        // stored in the entry.
        if (c.size() == 4) {
            rec = store->FindExtStock(31, c.c_str());
            if (!rec)
                rec = store->FindExtStock(32, c.c_str());
            if (!rec)
                rec = store->FindExtStock(31, ("HK" + c).c_str());
        } else {
            rec = store->FindStock(c.c_str(), r.market);
        }
        // Leaves out entries that are not loaded, and the bound security itself, which should not
        // be compared with itself.
        if (rec && rec != bound) {
            const int16_t n = store->GetNumberOf(rec);
            if (n >= 0)
                rows.push_back(n);
        }
    }
    return rows;
}

// Turns the tab and row into the arguments of a stock lookup and shows what it returns. The row is
// -1 when nothing is current, and then the list is left as it is.
void CSelectGpDlg::SelectCategory(int row)
{
    const int tab = m_tabBar->currentIndex();
    if (row < 0 || tab < 0 || tab >= static_cast<int>(m_tabs.size()))
        return;
    // Sized in advance because the lookups write through a bare pointer and are not told the
    // length. The vector is cut to the real count afterwards.
    std::vector<int16_t> numbers(40000);
    int n = 0;
    switch (m_tabs[static_cast<size_t>(tab)]) {
    // Rows 0 to 17 are passed on unchanged, and later rows become 50 plus the market index: row 20
    // gives 52, the third market.
    case Category: n = GetCategoryStocks(-1, row < 18 ? row : 50 + (row - 18), numbers.data()); break;
    case Region: n = ListRegionOrIndustryStocks(0, row, numbers.data()); break;
    case Industry: n = ListRegionOrIndustryStocks(1, row, numbers.data()); break;
    case Concept: n = GetCategoryStocks(300 + row, -1, numbers.data()); break;
    case Combination: n = GetCategoryStocks(400 + row, -1, numbers.data()); break;
    // Row 0 asks for category 14 and row 1 for 15, while row 5 means user block 3.
    case User: n = row < 2 ? GetCategoryStocks(-1, row == 0 ? 14 : 15, numbers.data())
                           : GetCategoryStocks(row - 2, -1, numbers.data());
        break;
    // Gives the same 50-based numbers as the market rows of the Category tab.
    case Extended: n = GetCategoryStocks(-1, 50 + row, numbers.data()); break;
    case Other: {
        const std::vector<int> rows = OtherRows();
        n = 0;
        for (int r : rows)
            numbers[static_cast<size_t>(n++)] = static_cast<int16_t>(r);
        break;
    }
    }
    // A negative count from a lookup becomes an empty list, and a large one is cut to kMaxResult.
    numbers.resize(static_cast<size_t>(std::clamp(n, 0, kMaxResult)));
    FillSecurities(numbers);
}

void CSelectGpDlg::FillSecurities(const std::vector<int16_t>& numbers)
{
    // Painting is held back until the list is complete, so a long category does not redraw for
    // each item.
    m_securities->setUpdatesEnabled(false);
    m_securities->clear();
    CStockDataStore* store = StockStore();
    for (int16_t n : numbers) {
        const StockRecord* rec = store ? store->GetStock(n) : nullptr;
        // A number without a record gets no item, so a list row is not an index into `numbers`.
        if (!rec)
            continue;
        std::string name = FieldText(rec->name, sizeof rec->name);
        // Names come from a fixed-width field and may be padded with spaces.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        auto* item = new QListWidgetItem(plat::DecodeText(950, name.c_str()), m_securities);
        // OnOK reads the choice from this value, not from the text or the row.
        item->setData(Qt::UserRole, static_cast<int>(n));
    }
    m_securities->setUpdatesEnabled(true);
}

// Collects the selected items in list order, not in the order they were clicked, up to kMaxResult.
// With nothing selected it still closes with IDOK, so callers must expect an empty result.
void CSelectGpDlg::OnOK()
{
    result.clear();
    for (int i = 0; i < m_securities->count() && static_cast<int>(result.size()) < kMaxResult; ++i)
        if (m_securities->item(i)->isSelected())
            result.push_back(m_securities->item(i)->data(Qt::UserRole).toInt());
    EndDialog(IDOK);
}

// Resolves a genie candidate to a stock number and closes the dialog with it. It returns false,
// leaving the dialog open, when the kind is not handled or the security is not found.
bool CSelectGpDlg::TakeGenieChoice(int kind, const std::string& text)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return false;
    int n = -1;
    // For kind 0 the first character is the market digit and the rest the code: "1600000" means
    // 600000 in market 1. From 20 upwards the market is kind - 20, and the code starts at the
    // third character.
    if (kind == 0 && text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[0])))
        n = store->GetNumberByCodeInMarket(text.c_str() + 1, text[0] - '0');
    else if (kind >= 20 && text.size() > 2)
        if (const StockRecord* rec = store->FindExtStock(kind - 20, text.c_str() + 2))
            n = store->GetNumberOf(rec);
    if (n < 0)
        return false;
    // Replaces whatever was selected in the list by this one security.
    result.assign(1, n);
    EndDialog(IDOK);
    return true;
}

void CSelectGpDlg::keyPressEvent(QKeyEvent* e)
{
    const QByteArray t = e->text().toLatin1();
    // The flag keeps a further key from opening a second genie while the first is still running.
    if (!m_genieOpen && t.size() == 1 &&
        (std::isalnum(static_cast<unsigned char>(t[0])) || t[0] == '.' || t[0] == '?')) {
        // Without a genie host the key goes on to the base dialog below.
        if (GenieHost* genie = GenieHost::Get()) {
            m_genieOpen = true;
            // The genie is anchored at the lower right corner of the dialog, in screen
            // coordinates.
            const QPoint corner = mapToGlobal(QPoint(width(), height()));
            int kind = -1;
            std::string text;
            // The picker's genie lists securities only.
            const bool ok = genie->RunGenie({corner.x(), corner.y()}, std::string(1, t[0]), kind, text);
            m_genieOpen = false;
            if (ok && kind != -1)
                TakeGenieChoice(kind, text);
            // The key is used up here even when the genie was cancelled or its choice could not be
            // resolved.
            return;
        }
    }
    plat::Dialog::keyPressEvent(e);
}

// ---- date interval ----------------------------------------------------------

CDateRangeDlg::CDateRangeDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(PickerText("選擇區間"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_start = new QDateEdit(this);
    SetItemId(m_start, 1237);
    m_separator = new QLabel(u"|"_qs, this);
    SetItemId(m_separator, 1262);
    m_end = new QDateEdit(this);
    SetItemId(m_end, 1238);
    for (QDateEdit* d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"yyyy-MM-dd"_qs);
    }
    row->addWidget(m_start);
    row->addWidget(m_separator);
    row->addWidget(m_end);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(PickerText("确定"), this);
    SetItemId(ok, IDOK);
    auto* cancel = new QPushButton(PickerText("取消"), this);
    SetItemId(cancel, IDCANCEL);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Both dates must be valid, in 1990 or later, not after today and in order. Equal dates pass, so
// an interval of one day is allowed; 1990-01-01 is the earliest date accepted.
bool CDateRangeDlg::Acceptable(const QDate& s, const QDate& e, const QDate& today)
{
    if (!s.isValid() || !e.isValid())
        return false;
    return s.year() >= 1990 && e.year() >= 1990 && s <= today && e <= today && s <= e;
}

BOOL CDateRangeDlg::OnInitDialog()
{
    // The range is set before the dates because a QDateEdit keeps its date inside its range.
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    // `today` is an optional function that replaces the system clock; OnOK asks the same source.
    const QDate now = today ? today() : QDate::currentDate();
    // In this mode only the start can be edited, and the interval ends today.
    if (singleDay) {
        m_end->hide();
        m_separator->hide();
        setWindowTitle(PickerText("选择交易日"));
        end = now;
    }
    // An invalid stored date is replaced by today, so an unset field opens with a usable value.
    m_start->setDate(start.isValid() ? start : now);
    m_end->setDate(end.isValid() ? end : now);
    return TRUE;
}

void CDateRangeDlg::OnOK()
{
    // Read again instead of kept from the start, so a dialog left open past midnight is checked
    // against the new day.
    const QDate now = today ? today() : QDate::currentDate();
    const QDate s = m_start->date();
    const QDate e = singleDay ? now : m_end->date();
    if (!Acceptable(s, e, now)) {
        AppMessageBox(GetSafeHwnd(),
                      "日期输入不合理,\r\n第一日期不能大于第二日期,且都不能大于今日日期(确认你本机时间是正确的)",
                      MB_OK | MB_ICONWARNING);
        // The dialog stays open for a correction, and start and end are not yet touched.
        return;
    }
    start = s;
    end = e;
    EndDialog(IDOK);
}
