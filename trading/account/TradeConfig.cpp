/*
 * Edits the trade settings in a sheet of three pages, and shows notices or the route question in a
 * small prompt. CTradeConfig fills a page through Load when it is first shown and, on OK, calls
 * Store on the pages that were shown. Store brings what was typed or chosen into range, puts it in
 * the global settings and writes the same value to the ini file. The tradeconfig functions hold
 * the range rules and the texts for the lists. The prompt likewise updates memory and file in its
 * own OnOK.
 */
#include "trading/account/TradeConfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/FormText.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/trees/PaneSwitch.h"

namespace tradeconfig {

// Reads the leading number and ignores what follows it, so "7.5x" gives 7.5. Text without a
// number, NaN and infinity give 5. A number out of range is replaced and not cut to the nearest
// bound: "12" gives 5, not 10.
float StoredLimit(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v) || v < 0 || v > 10)
        return 5;
    return float(v);
}

// The comparison is made in long long before narrowing, so 3000000000 becomes 2147483647 instead
// of wrapping. Zero is kept as zero.
int StoredQuantity(long long value)
{
    if (value < 0)
        return 1000;
    return int(std::min<long long>(value, 0x7FFFFFFF));
}

// A value that is too large is cut to the top of the range and not reset: 250 gives 99, while 0
// gives 1.
int StoredStockBase(long long value)
{
    return value <= 0 ? 1 : value >= 100 ? 99 : int(value);
}

int StoredRepoBase(long long value)
{
    // Here the round number itself is allowed: 1000 stays 1000, whereas StoredBondBase turns it
    // into 999.
    return value <= 0 ? 1 : value > 1000 ? 1000 : int(value);
}

int StoredBondBase(long long value)
{
    return value <= 0 ? 1 : value >= 1000 ? 999 : int(value);
}

// The result is a position in LevelName's table, where 5 is 买一 and 0 is 卖五. A setting of 11 or -1
// therefore opens the buy combo on 买一 and, through ShownSellIndex, the sell combo on 卖五.
int ShownBuyIndex(int bindex)
{
    return bindex >= 0 && bindex <= 10 ? bindex : 5;
}

int ShownSellIndex(int sindex)
{
    return sindex >= 0 && sindex <= 10 ? sindex : 0;
}

std::string RegistryText(const FunctionRegistryEntry& e)
{
    // The fields are fixed arrays and may be filled to the last byte, so strnlen bounds the read
    // by their size instead of relying on a terminating zero.
    const std::string page(e.pageName, strnlen(e.pageName, sizeof(e.pageName)));
    const std::string name(e.text, strnlen(e.text, sizeof(e.text)));
    // The tree registers its items by their display text; the page name is
    // GBK and is converted here.
    return page == "全部" ? name : std::string(ConvertToBig5Text(page.c_str())) + "--" + name;
}

const char* LevelName(int index)
{
    // The order is part of the saved format: the combos are filled from this table and the
    // settings BINDEX and SINDEX hold positions in it. Moving a name would change what an already
    // saved index selects.
    static const char* const kNames[kLevels] = {"卖五", "卖四", "卖三", "卖二", "卖一", "买一",
                                                "买二", "买三", "买四", "买五", "现价"};
    return index >= 0 && index < kLevels ? kNames[index] : "";
}

} // namespace tradeconfig

namespace {

// Without an ini path nothing is written, and the setting lives only in memory.
void WriteTradeSetting(const char* section, const char* key, const std::string& value)
{
    if (!g_clientConfig.newmodemIni.empty())
        WritePrivateProfileStringA(section, key, value.c_str(), g_clientConfig.newmodemIni.c_str());
}

// The bytes are UTF-8, as toStdString gives them, so Validate can put a remembered text back
// through fromStdString unchanged.
std::string EditGbk(const QLineEdit* e)
{
    return e->text().toStdString();
}

// Takes the leading digits: "12a" gives 12 and an empty edit gives 0. A number too long for long
// long stops at its limit, which the Stored functions then cut to their own range.
long long EditNumber(const QLineEdit* e)
{
    return std::strtoll(e->text().toLatin1().constData(), nullptr, 10);
}

QLabel* TradeLabel(const char16_t* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf16(text), parent);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// Returns the widget itself, so that creating it and naming it by its control id fit in one
// expression.
template <class T> T* WithId(T* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// The OK and Cancel buttons at the foot of a dialog.
void AddOkCancel(plat::Dialog* dialog, QVBoxLayout* column)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new CDlgButton(dialog);
    ok->setText(QString::fromUtf16(u"確定"));
    auto* cancel = new CDlgButton(dialog);
    cancel->setText(QString::fromUtf16(u"取消"));
    for (QPushButton* b : {static_cast<QPushButton*>(ok), static_cast<QPushButton*>(cancel)}) {
        // Qt makes push buttons in a QDialog auto-default, which lets Enter press them. With this
        // off, Enter is left to the fields, where CTradeSet gives it a meaning of its own.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The call is virtual, so the derived dialog's OnOK stores its settings before it closes.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->OnCancel(); });
}

} // namespace

// ---- price and quantity limits ----

CTradeSet::CTradeSet(QWidget* parent) : CConfigPage(parent)
{
    setObjectName(QString::number(IDD));
    auto* column = new QVBoxLayout(this);
    m_use = WithId(new QCheckBox(QString::fromUtf16(u"啟用價量限制"), this), IDC_USE);
    column->addWidget(m_use);
    auto* prices = new QGroupBox(QString::fromUtf16(u"價格極限( 基于昨收盤 )"), this);
    auto* grid = new QGridLayout(prices);
    m_buy = WithId(new QLineEdit(prices), IDC_BUY);
    m_sell = WithId(new QLineEdit(prices), IDC_SELL);
    grid->addWidget(TradeLabel(u"買入上限:", prices), 0, 0);
    grid->addWidget(m_buy, 0, 1);
    grid->addWidget(TradeLabel(u"%", prices), 0, 2);
    grid->addWidget(TradeLabel(u"賣出下限:", prices), 1, 0);
    grid->addWidget(m_sell, 1, 1);
    grid->addWidget(TradeLabel(u"%", prices), 1, 2);
    column->addWidget(prices);
    auto* quantity = new QGroupBox(QString::fromUtf16(u"數量極限"), this);
    auto* row = new QHBoxLayout(quantity);
    m_sum = WithId(new QLineEdit(quantity), IDC_SUM);
    row->addWidget(TradeLabel(u"單筆上限:", quantity));
    row->addWidget(m_sum);
    row->addWidget(TradeLabel(u"股", quantity));
    column->addWidget(quantity);
    column->addStretch(1);
    // eventFilter needs this to see Enter and the arrow keys before the edits do.
    for (QLineEdit* e : {m_buy, m_sell, m_sum})
        e->installEventFilter(this);
    connect(m_use, &QCheckBox::toggled, this, [this] { EnableLimits(); });
    // textEdited comes only from the user's typing, not from setText. Load and the restoring in
    // Validate therefore do not start another validation.
    connect(m_buy, &QLineEdit::textEdited, this, [this] { Validate(m_buy, 4, m_lastBuy); });
    connect(m_sell, &QLineEdit::textEdited, this, [this] {
        Validate(m_sell, 4, m_lastSell);
        m_sell->update();
    });
    connect(m_sum, &QLineEdit::textEdited, this, [this] { Validate(m_sum, 1, m_lastSum); });
}

void CTradeSet::Load()
{
    m_use->setChecked(g_tradeSettings.guardOn != 0);
    m_buy->setText(QString::fromStdString(formkit::FormatValue("%.2f", g_tradeSettings.buyUp)));
    m_sell->setText(QString::fromStdString(formkit::FormatValue("%.2f", g_tradeSettings.sellLow)));
    m_sum->setText(QString::number(g_tradeSettings.buySum));
    // The remembered texts start from what was just loaded; otherwise a bad first keystroke would
    // replace the loaded value with an empty one.
    m_lastBuy = EditGbk(m_buy);
    m_lastSell = EditGbk(m_sell);
    m_lastSum = EditGbk(m_sum);
    // setChecked emits toggled only when the state changes. With guardOn 0 and a box that is still
    // unticked no signal comes, and the groups would stay enabled without this call.
    EnableLimits();
}

// Disabling a group box disables the edits inside it but keeps their text, so Store still saves
// the limits while the guard is off.
void CTradeSet::EnableLimits()
{
    for (QWidget* w : findChildren<QGroupBox*>())
        w->setEnabled(m_use->isChecked());
}

// Accepted text becomes `last`, and refused text is replaced by it. For example, typing a second
// point after "1.2" gives "1.2.", which is refused for kind 4, so "1.2" returns with the caret at
// its end. `last` must be the member that belongs to `edit`, or one field would be restored with
// another's text.
void CTradeSet::Validate(QLineEdit* edit, int kind, std::string& last)
{
    RestartIdleTimer();
    const std::string text = EditGbk(edit);
    // A decimal takes one point at most.
    const bool ok = ValidateInputText(text, kind) && (kind != 4 || std::count(text.begin(), text.end(), '.') <= 1);
    if (!ok) {
        edit->setText(QString::fromStdString(last));
        edit->end(false);
        return;
    }
    last = text;
}

bool CTradeSet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QLineEdit* order[] = {m_buy, m_sell, m_sum};
    // The position of the watched edit in the order of movement; 3 means that it is none of them.
    const int at = int(std::find(std::begin(order), std::end(order), watched) - std::begin(order));
    if (at >= 3)
        return false;
    if (enter && at == 2) {
        // Enter in the quantity stores the sheet.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* sheet = dynamic_cast<CTradeConfig*>(p)) {
                // The tab widget puts its own containers between page and sheet, hence the walk up
                // the parents. The sheet's OnOK also stores the other pages that were shown and
                // closes the dialog; a page used without a sheet stores only itself.
                sheet->OnOK();
                return true;
            }
        Store();
        return true;
    }
    if (enter || key == Qt::Key_Down) {
        if (at < 2)
            order[at + 1]->setFocus();
        // The key is consumed even where there is no further edit, so Down in the quantity leaves
        // the focus where it is.
        return true;
    }
    if (key == Qt::Key_Up) {
        if (at > 0)
            order[at - 1]->setFocus();
        return true;
    }
    return false;
}

void CTradeSet::Store()
{
    TradeSettings& t = g_tradeSettings;
    t.guardOn = m_use->isChecked() ? 1 : 0;
    // The saved value can differ from the typed one: "12" is kept as 5 in memory and written as
    // 5.00. The file lines below are made from the settings and not from the edits, so both agree
    // to two decimals.
    t.buyUp = tradeconfig::StoredLimit(EditGbk(m_buy));
    t.sellLow = tradeconfig::StoredLimit(EditGbk(m_sell));
    t.buySum = tradeconfig::StoredQuantity(EditNumber(m_sum));
    WriteTradeSetting("TRADESET", "USE", std::to_string(t.guardOn));
    WriteTradeSetting("TRADESET", "BUYUP", formkit::FormatValue("%.2f", t.buyUp));
    WriteTradeSetting("TRADESET", "SELLOW", formkit::FormatValue("%.2f", t.sellLow));
    WriteTradeSetting("TRADESET", "BUYSUM", std::to_string(t.buySum));
}

// ---- price following and splitting ----

CAutoTrace::CAutoTrace(QWidget* parent) : CConfigPage(parent)
{
    setObjectName(QString::number(IDD));
    auto* column = new QVBoxLayout(this);
    auto* trace = new QGroupBox(QString::fromUtf16(u"價格自動跟蹤盤口數據"), this);
    auto* grid = new QGridLayout(trace);
    m_trace = WithId(new QCheckBox(QString::fromUtf16(u"啟用自動跟盤"), trace), IDC_TRACE);
    m_buyLevel = WithId(new QComboBox(trace), IDC_BUY_LEVEL);
    m_sellLevel = WithId(new QComboBox(trace), IDC_SELL_LEVEL);
    grid->addWidget(m_trace, 0, 0, 1, 2);
    grid->addWidget(TradeLabel(u"買入缺省價:", trace), 1, 0);
    grid->addWidget(m_buyLevel, 1, 1);
    grid->addWidget(TradeLabel(u"賣出缺省價:", trace), 2, 0);
    grid->addWidget(m_sellLevel, 2, 1);
    column->addWidget(trace);
    auto* split = new QGroupBox(QString::fromUtf16(u"單筆大單買入自動分倉( 高于如下基量數據則分筆買入 )"), this);
    auto* g2 = new QGridLayout(split);
    m_split = WithId(new QCheckBox(QString::fromUtf16(u"啟用自動分倉"), split), IDC_SPLIT);
    m_stock = WithId(new QLineEdit(split), IDC_STOCK);
    m_repo = WithId(new QLineEdit(split), IDC_REPO);
    m_bond = WithId(new QLineEdit(split), IDC_BOND);
    g2->addWidget(m_split, 0, 0, 1, 3);
    // Each row ties an edit to its label and unit, so the loop below can lay out all three alike.
    const struct {
        const char16_t *label, *unit;
        QLineEdit* edit;
    } rows[] = {{u"股票基量:", u"萬股", m_stock}, {u"回購基量:", u"萬張", m_repo}, {u"債券基量:", u"萬張", m_bond}};
    for (int i = 0; i < 3; ++i) {
        g2->addWidget(TradeLabel(rows[i].label, split), i + 1, 0);
        g2->addWidget(rows[i].edit, i + 1, 1);
        g2->addWidget(TradeLabel(rows[i].unit, split), i + 1, 2);
        // Four characters allow up to 9999; Store still narrows that to the range of each base.
        rows[i].edit->setMaxLength(4);
    }
    column->addWidget(split);
    column->addStretch(1);
    // Both combos are filled here, before any Load, because setCurrentIndex can only select items
    // that exist. Each item's position equals its level index.
    for (QComboBox* c : {m_buyLevel, m_sellLevel})
        for (int i = 0; i < tradeconfig::kLevels; ++i)
            c->addItem(wtshell::DisplayText(tradeconfig::LevelName(i)));
}

void CAutoTrace::Load()
{
    const TradeSettings& t = g_tradeSettings;
    m_buyLevel->setCurrentIndex(tradeconfig::ShownBuyIndex(t.buyIndex));
    m_sellLevel->setCurrentIndex(tradeconfig::ShownSellIndex(t.sellIndex));
    m_trace->setChecked(t.autoTrace != 0);
    m_split->setChecked(t.autoSplit != 0);
    m_stock->setText(QString::number(t.gpVol));
    m_repo->setText(QString::number(t.hgVol));
    m_bond->setText(QString::number(t.zqVol));
}

void CAutoTrace::Store()
{
    TradeSettings& t = g_tradeSettings;
    t.autoTrace = m_trace->isChecked() ? 1 : 0;
    // currentIndex is -1 when nothing is selected; the replacements are the same 5 and 0 that Load
    // falls back on.
    t.buyIndex = m_buyLevel->currentIndex() >= 0 ? m_buyLevel->currentIndex() : 5;
    t.sellIndex = m_sellLevel->currentIndex() >= 0 ? m_sellLevel->currentIndex() : 0;
    t.autoSplit = m_split->isChecked() ? 1 : 0;
    // An empty edit reads as 0 and is therefore stored as 1.
    t.gpVol = tradeconfig::StoredStockBase(EditNumber(m_stock));
    t.hgVol = tradeconfig::StoredRepoBase(EditNumber(m_repo));
    t.zqVol = tradeconfig::StoredBondBase(EditNumber(m_bond));
    WriteTradeSetting("AUTOTRACE", "USE", std::to_string(t.autoTrace));
    WriteTradeSetting("AUTOTRACE", "BINDEX", std::to_string(t.buyIndex));
    WriteTradeSetting("AUTOTRACE", "SINDEX", std::to_string(t.sellIndex));
    WriteTradeSetting("AUTOFC", "USE", std::to_string(t.autoSplit));
    WriteTradeSetting("AUTOFC", "GPVOL", std::to_string(t.gpVol));
    WriteTradeSetting("AUTOFC", "HGVOL", std::to_string(t.hgVol));
    WriteTradeSetting("AUTOFC", "ZQVOL", std::to_string(t.zqVol));
}

// ---- the start function ----

COtherCfg::COtherCfg(QWidget* parent) : CConfigPage(parent)
{
    setObjectName(QString::number(IDD));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_start = WithId(new QComboBox(this), IDC_START);
    row->addWidget(TradeLabel(u"初始界面:", this));
    row->addWidget(m_start, 1);
    column->addLayout(row);
    column->addStretch(1);
}

void COtherCfg::Load()
{
    // Clearing first lets Load run again without doubling the items.
    m_start->clear();
    int selected = -1;
    // The count is held within the array, so neither a negative nor an oversized one can lead the
    // loop outside the entries.
    const int n = std::clamp(g_functionRegistry.count, 0, FunctionRegistry::kMaxEntries);
    for (int i = 0; i < n; ++i) {
        const FunctionRegistryEntry& e = g_functionRegistry.entries[i];
        if (e.pageId == 1906)
            continue;
        // The registry index goes along as item data, because entries left out above shift the
        // positions. If entry 0 is on page 1906, entry 1 stands at position 0 but still carries 1.
        m_start->addItem(plat::DecodeText(950, tradeconfig::RegistryText(e).c_str()), i);
        // Function and page must both match, and the first match wins. The position is that of the
        // item just added.
        if (selected < 0 && e.functionId == g_tradeSettings.firstFunction && e.pageId == g_currentPageId)
            selected = m_start->count() - 1;
    }
    // A saved function that is no longer listed falls back to the first item.
    if (m_start->count() > 0)
        m_start->setCurrentIndex(selected >= 0 ? selected : 0);
}

void COtherCfg::Store()
{
    if (m_start->currentIndex() < 0)
        return;
    const int i = m_start->currentData().toInt();
    // The index dates from Load, so it is checked against the registry's present count before it
    // is used.
    if (i < 0 || i >= std::min(g_functionRegistry.count, FunctionRegistry::kMaxEntries))
        return;
    const FunctionRegistryEntry& e = g_functionRegistry.entries[i];
    g_tradeSettings.firstFunction = e.functionId;
    // The page half of the choice is kept in g_currentPageId and not in g_tradeSettings; Load
    // compares against both.
    g_currentPageId = e.pageId;
    WriteTradeSetting("OTHER", "QDJM", std::to_string(e.functionId));
    WriteTradeSetting("OTHER", "QDTAB", std::to_string(e.pageId));
}

// ---- the sheet ----

CTradeConfig::CTradeConfig(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(wtshell::DisplayText("交易系统设置"));
    auto* column = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The pages are made without a parent; addTab gives them to the tab widget, which then owns
    // them.
    m_tradeSet = new CTradeSet;
    m_autoTrace = new CAutoTrace;
    m_other = new COtherCfg;
    m_pages[0] = m_tradeSet;
    m_pages[1] = m_autoTrace;
    m_pages[2] = m_other;
    static const char16_t* const kTitles[3] = {u"價量限制", u"自動策略", u"其它設置"};
    for (int i = 0; i < 3; ++i)
        m_tabs->addTab(m_pages[i], QString::fromUtf16(kTitles[i]));
    column->addWidget(m_tabs, 1);
    AddOkCancel(this, column);
    // Connected only after the tabs were added, since adding the first tab already emits
    // currentChanged. That early signal is not seen here, which is why OnInitDialog loads page 0
    // itself.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        // A page is filled when it is first shown.
        if (page < 0 || page > 2 || m_shown[page])
            return;
        m_shown[page] = true;
        m_pages[page]->Load();
    });
}

BOOL CTradeConfig::OnInitDialog()
{
    // Selecting the tab that is already current emits nothing, so the first page is marked as
    // shown and loaded by hand.
    m_tabs->setCurrentIndex(0);
    m_shown[0] = true;
    m_tradeSet->Load();
    return TRUE;
}

void CTradeConfig::OnOK()
{
    RestartIdleTimer();
    // A page never shown has empty controls, and storing it would overwrite good settings: the
    // three base quantities, for example, would all be saved as 1.
    for (int i = 0; i < 3; ++i)
        if (m_shown[i])
            m_pages[i]->Store();
    EndDialog(IDOK);
}

// ---- the prompt ----

CTradePromptDlg::CTradePromptDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"提示"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    m_label = WithId(new QLabel(this), IDC_TEXT);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    auto* group = WithId(new QGroupBox(QString::fromUtf16(u"交易方式"), this), IDC_GROUP);
    auto* row = new QHBoxLayout(group);
    m_bank = WithId(new QRadioButton(QString::fromUtf16(u"銀行"), group), IDC_BANK);
    m_branch = WithId(new QRadioButton(QString::fromUtf16(u"營業部"), group), IDC_BRANCH);
    row->addWidget(m_bank);
    row->addWidget(m_branch);
    m_group = group;
    column->addWidget(group);
    m_checkBox = WithId(new QCheckBox(QString::fromUtf16(u"每次都提示"), this), IDC_CHECK);
    column->addWidget(m_checkBox);
    AddOkCancel(this, column);
}

// m_form, m_tipFlag and the texts must be set before the dialog is run, because they choose its
// shape here and the setting that OnOK writes.
BOOL CTradePromptDlg::OnInitDialog()
{
    if (m_form == 0) {
        m_group->hide();
        m_group->setEnabled(false);
        m_label->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        if (m_tipFlag) {
            m_label->setText(wtshell::DisplayText(m_tipText));
            // A password tip opens with the box ticked whatever was saved; the lock notice shows
            // its saved state.
            m_check = 1;
        } else {
            m_label->setText(wtshell::DisplayText(m_text));
            m_check = g_clientConfig.lockInfo;
        }
    } else {
        m_label->hide();
        setWindowTitle(wtshell::DisplayText("选择交易方式"));
        // The box has the opposite sense in this form: ticked means do not ask again, while in a
        // notice ticked means show it every time.
        m_checkBox->setText(wtshell::DisplayText("下次不提示"));
        m_radio = g_clientConfig.stripMarker;
        m_check = g_clientConfig.saveCzfx;
        // Any value other than 0 or 1 leaves both buttons unticked, and OnOK then reads -1 if none
        // is picked.
        m_bank->setChecked(m_radio == 0);
        m_branch->setChecked(m_radio == 1);
    }
    m_checkBox->setChecked(m_check != 0);
    return TRUE;
}

std::string CTradePromptDlg::Shown() const
{
    return wtshell::ToDisplayBytes(m_label->text());
}

void CTradePromptDlg::OnOK()
{
    RestartIdleTimer();
    m_check = m_checkBox->isChecked() ? 1 : 0;
    // The same conditions as in OnInitDialog, so the tick goes to the setting that belongs to the
    // form shown: warnTips, lockInfo or saveCzfx.
    if (m_form == 0 && m_tipFlag) {
        g_tradeSettings.warnTips = m_check;
        WriteTradeSetting("OTHER", "SHOWWARNTIP", std::to_string(m_check));
    } else if (m_form == 0) {
        g_clientConfig.lockInfo = m_check;
        WriteTradeSetting("OTHER", "LOCKINFO", std::to_string(m_check));
    } else {
        m_radio = m_branch->isChecked() ? 1 : m_bank->isChecked() ? 0 : -1;
        // No route chosen keeps the one before.
        if (m_radio >= 0) {
            g_clientConfig.stripMarker = m_radio;
            WriteTradeSetting("OTHER", "TTYZTCZFX", std::to_string(m_radio));
        }
        g_clientConfig.saveCzfx = m_check;
        WriteTradeSetting("OTHER", "SAVECZFX", std::to_string(m_check));
        WriteTradeSetting("OTHER", "HAVESELED", "1");
    }
    EndDialog(IDOK);
}

// Leaves m_form and m_tipFlag at 0 and so gets the red notice tied to lockInfo. That setting is
// not consulted here: the notice appears on each call.
void ShowLockNotice(QWidget* frame)
{
    CTradePromptDlg dialog(frame);
    dialog.m_text = "为了保障客户的交易安全,客户端已自动锁定,请点击任务栏上的交易程序图标,输入交易密码后继续操作!";
    dialog.DoModal();
}
