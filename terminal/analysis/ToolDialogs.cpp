/*
 * Carries a group of small settings and lookup dialogs built on one pattern: the constructor
 * builds the controls and gives them their resource ids, OnInitDialog fills them from the current
 * state, and OnOK writes the choice back. What they edit lives outside them, in the user settings,
 * the process-wide fixed-adjustment settings, the history configuration or a security's mark, so a
 * change outlasts the window. Stored text is GBK bytes and is converted on its way into and out of
 * the controls. Dates travel as yyyymmdd integers. A refused input returns from OnOK without
 * EndDialog, which keeps the window open.
 */
#include "terminal/analysis/ToolDialogs.h"

#include "terminal/analysis/ListRows.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QButtonGroup>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A fixed-width record field may fill its whole width with no terminator, so the scan stops at n
// and never reads into the next field.
std::string ToolField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Packs the local date so that integer order is calendar order: 7 March 2024 gives 20240000 + 300
// + 7 = 20240307. FixedAdjustDateValid depends on this.
int TodayYmd()
{
    SYSTEMTIME t{};
    GetLocalClock(&t);
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

// 20060101 splits into 2006, 200601 % 100 = 1 and 1. A number that is no calendar day gives an
// invalid QDate, which SetPickedDate tests for.
QDate DateOfYmd(int d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

// Trims blanks, tabs and line breaks at both ends of a GBK text.
std::string TrimmedTool(const std::string& s)
{
    // Searching byte by byte is sound in GBK: the second byte of a character is 0x40 or above, so
    // none of these four can be half of one.
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

} // namespace

// ---- statistics weighting

CStatWeightDlg::CStatWeightDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"統計參數設置"_qs);
    auto* box = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    const char16_t* texts[3] = {u"相等權重(算術平均)", u"流通股本", u"總股本"};
    // The index is at once the offset of the control id, the group id and the value stored in
    // GridHZType, so the order of the texts must stay as it is.
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(QString::fromUtf16(texts[i]), this);
        SetItemId(m_radios[i], IDC_EQUAL + i);
        group->addButton(m_radios[i], i);
        box->addWidget(m_radios[i]);
    }
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
}

BOOL CStatWeightDlg::OnInitDialog()
{
    // The value indexes m_radios on the next line, so a stored number outside 0..2 is pulled to
    // the nearest end first.
    before = std::clamp(UserSettings().GridHZType, 0, 2);
    m_radios[before]->setChecked(true);
    return TRUE;
}

void CStatWeightDlg::OnOK()
{
    for (int i = 0; i < 3; ++i)
        if (m_radios[i]->isChecked())
            UserSettings().GridHZType = i;
    EndDialog(IDOK);
}

// Compares the live setting with the value taken in OnInitDialog, so it has meaning only once the
// dialog has been initialised.
bool CStatWeightDlg::Changed() const { return UserSettings().GridHZType != before; }

// ---- interval days

int ClampIntervalDays(int days) { return std::clamp(days, 1, 299); }

CIntervalDaysDlg::CIntervalDaysDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"設定參數"_qs);
    auto* grid = new QGridLayout;
    const char16_t* labels[5] = {u"區間天數１:", u"區間天數２:", u"區間天數３:", u"區間天數４:", u"區間天數５:"};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf16(labels[i]), this), i, 0);
        m_edits[i] = new QLineEdit(this);
        SetItemId(m_edits[i], IDC_EDIT + i);
        m_edits[i]->setMaxLength(6);
        grid->addWidget(m_edits[i], i, 1);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        SetItemId(up, IDC_SPIN + i);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        grid->addWidget(up, i, 2);
        grid->addWidget(down, i, 3);
        // The spin reports -1 upwards and +1 downwards.
        connect(up, &QToolButton::clicked, this, [this, i] { OnSpin(i, -1); });
        connect(down, &QToolButton::clicked, this, [this, i] { OnSpin(i, 1); });
        // editingFinished comes on Enter or loss of focus, so a typed value is brought into range
        // and shown again before OK is pressed.
        connect(m_edits[i], &QLineEdit::editingFinished, this, [this, i] { OnLeaveEdit(i); });
    }
    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    auto* defaults = new QPushButton(u"缺省參數"_qs, this);
    SetItemId(defaults, IDC_DEFAULTS);
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs, {defaults}).row);
    // The days are loaded here rather than in OnInitDialog, so the public array already holds
    // usable counts before the window is shown.
    const std::array<int, 5>& saved = UserSettings().QRParam;
    for (int i = 0; i < 5; ++i)
        days[size_t(i)] = ClampIntervalDays(saved[size_t(i)]);
}

// The array is the master copy and the edit follows it. setText does not raise editingFinished, so
// this cannot loop back into OnLeaveEdit.
void CIntervalDaysDlg::Show(int i) { m_edits[i]->setText(QString::number(days[size_t(i)])); }

BOOL CIntervalDaysDlg::OnInitDialog()
{
    for (int i = 0; i < 5; ++i)
        Show(i);
    return TRUE;
}

void CIntervalDaysDlg::OnLeaveEdit(int i)
{
    if (i < 0 || i > 4)
        return;
    bool ok = false;
    // The number is limited before it is narrowed to int, then held to the day range: "450"
    // becomes 299, while "abc" counts as 0 and becomes 1.
    const long v = m_edits[i]->text().trimmed().toLong(&ok);
    // Text that is no number counts as 0.
    days[size_t(i)] = ClampIntervalDays(ok ? static_cast<int>(std::clamp<long>(v, -1000000, 1000000)) : 0);
    Show(i);
}

void CIntervalDaysDlg::OnSpin(int i, int delta)
{
    if (i < 0 || i > 4)
        return;
    // Takes over what is typed first, so the step starts from the number on screen. With 20 in the
    // edit, the up arrow's delta of -1 gives 20 - (-1) = 21; at 299 it stays 299.
    OnLeaveEdit(i);
    days[size_t(i)] = ClampIntervalDays(days[size_t(i)] - delta);
    Show(i);
}

void CIntervalDaysDlg::OnDefaults()
{
    // Only the array and the edits change here; the saved setting keeps its old values until OnOK.
    days = {3, 5, 10, 20, 60};
    for (int i = 0; i < 5; ++i)
        Show(i);
}

void CIntervalDaysDlg::OnOK()
{
    // Reads every edit again before saving, so text not yet taken over is included and all five
    // stored counts lie in 1..299.
    for (int i = 0; i < 5; ++i)
        OnLeaveEdit(i);
    UserSettings().QRParam = days;
    EndDialog(IDOK);
}

// ---- fixed-point rights adjustment

FixedAdjustSettings& FixedAdjust()
{
    // Built on the first call, from the start date saved at that moment; later changes to TqStart
    // do not reach it by themselves. The direction starts at 0 in each process.
    static FixedAdjustSettings s{UserSettings().TqStart, 0};
    return s;
}

bool FixedAdjustDateValid(int date, int today) { return date >= 19900101 && date <= today; }

CFixedAdjustDlg::CFixedAdjustDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"定點復權設置"_qs);
    auto* box = new QVBoxLayout(this);
    m_date = new QDateEdit(this);
    SetItemId(m_date, IDC_DATE);
    m_date->setDisplayFormat(u"yyyy-MM-dd"_qs);
    m_date->setCalendarPopup(true);
    box->addWidget(m_date);
    // The order of this list fixes the meaning of m_radios: index 0 is forward, 1 backward, as
    // OnInitDialog and OnOK assume.
    box->addLayout(plat::RadioRow(this, {{IDC_FORWARD, u"前復權"_qs}, {IDC_BACKWARD, u"后復權"_qs}}, m_radios));
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
}

BOOL CFixedAdjustDlg::OnInitDialog()
{
    // The picker reaches 720 days ahead, so a future date can be chosen here; OnOK is what refuses
    // it.
    m_date->setDateRange(QDate(1990, 1, 1), QDate::currentDate().addDays(720));
    SetPickedDate(FixedAdjust().startDate);
    m_radios[FixedAdjust().direction == 1 ? 1 : 0]->setChecked(true);
    return TRUE;
}

void CFixedAdjustDlg::SetPickedDate(int date)
{
    const QDate d = DateOfYmd(date);
    // A stored value such as 0 is no date, and the picker then keeps the one it has.
    if (d.isValid())
        m_date->setDate(d);
}

int CFixedAdjustDlg::PickedDate() const
{
    const QDate d = m_date->date();
    return d.year() * 10000 + d.month() * 100 + d.day();
}

void CFixedAdjustDlg::OnOK()
{
    const int date = PickedDate();
    if (!FixedAdjustDateValid(date, TodayYmd())) {
        AppMessageBox(GetSafeHwnd(), "时间设置不合理!请检查!", MB_OK | MB_ICONWARNING);
        return;
    }
    // The date has three holders that must agree: the process-wide settings, the user settings and
    // the history configuration. The direction goes only to the first.
    FixedAdjust().direction = m_radios[1]->isChecked() ? 1 : 0;
    FixedAdjust().startDate = date;
    UserSettings().TqStart = date;
    HistoryConfig().tqStart = date;
    EndDialog(IDOK);
}

// ---- mark text

CMarkTextDlg::CMarkTextDlg(StockRecord* record, QWidget* parent) : plat::Dialog(parent), m_record(record)
{
    SetItemId(this, IDD);
    setWindowTitle(u"標記文字"_qs);
    auto* box = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    SetItemId(m_edit, IDC_TEXT);
    box->addWidget(m_edit);
    auto* remove = new QPushButton(u"刪除標記"_qs, this);
    SetItemId(remove, IDC_DELETE);
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    box->addLayout(plat::OkCancelRow(this, u"添加標記"_qs, {remove}, false).row);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_edit->toPlainText();
        if (t.size() > kMaxText) {
            // QPlainTextEdit has no length limit of its own, so longer text is cut here. Without
            // the blocker, setPlainText would raise textChanged again from inside this handler.
            const QSignalBlocker quiet(m_edit);
            m_edit->setPlainText(t.left(kMaxText));
            // setPlainText puts the cursor at the start; moving it to the end lets typing go on
            // where it was.
            m_edit->moveCursor(QTextCursor::End);
        }
    });
    resize(320, 200);
}

BOOL CMarkTextDlg::OnInitDialog()
{
    // Without a record the edit stays empty and the general title remains; OnOK and OnDelete make
    // the same test.
    if (!m_record)
        return TRUE;
    std::string text;
    GetStockMarkTip(text, m_record, 0);
    m_edit->setPlainText(ShownText(text));
    m_edit->moveCursor(QTextCursor::End);
    // The name is in the display script already.
    setWindowTitle(DisplayText(ToolField(m_record->name, sizeof m_record->name)) + u"("_qs +
                   DisplayText(ToolField(m_record->code, sizeof m_record->code)) + u")"_qs + ShownText("标记文字"));
    return TRUE;
}

void CMarkTextDlg::OnOK()
{
    // Encoded to GBK (code page 936) before trimming, since TrimmedTool works on GBK bytes. Text
    // of blanks alone ends up empty and is not stored: the window stays open, and removing a mark
    // is left to OnDelete.
    const std::string text = TrimmedTool(plat::EncodeText(936, m_edit->toPlainText()));
    if (text.empty())
        return;
    if (m_record)
        SetStockMarkText(m_record, text.c_str());
    EndDialog(IDOK);
}

void CMarkTextDlg::OnDelete()
{
    if (m_record)
        SetStockMark(m_record, 0);
    // Ends with IDCANCEL although the mark may have changed; IDOK is kept for the path through
    // OnOK.
    EndDialog(IDCANCEL);
}

// ---- usage note

CUsageNoteDlg::CUsageNoteDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"用法注釋"_qs);
    auto* box = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    SetItemId(m_edit, IDC_NOTE);
    m_edit->setStyleSheet(u"QPlainTextEdit { background: white; color: black; }"_qs);
    box->addWidget(m_edit);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"確定"_qs);
    m_ok = reinterpret_cast<QWidget*>(buttons.ok);
    box->addLayout(buttons.row);
    resize(420, 300);
}

// The public fields are read once, here, so the caller has to set note, caption, readOnly and
// okVisible before the dialog starts. An empty caption keeps the constructor's title.
BOOL CUsageNoteDlg::OnInitDialog()
{
    m_ok->setVisible(okVisible);
    m_edit->setReadOnly(readOnly);
    m_edit->setPlainText(ShownText(note));
    if (!caption.empty())
        setWindowTitle(ShownText(caption));
    return TRUE;
}

// ---- related instruments

CRelatedStocksDlg::CRelatedStocksDlg(const StockRecord* record, QWidget* parent)
    : plat::Dialog(parent), m_record(record)
{
    SetItemId(this, IDD);
    setWindowTitle(u"關聯品種"_qs);
    auto* box = new QVBoxLayout(this);
    auto* note = new QLabel(this);
    SetItemId(note, IDC_NOTE);
    note->setStyleSheet(u"color: red;"_qs);
    box->addWidget(note);
    m_list = plat::ReportList(this, IDC_LIST, false);
    m_list->setIconSize(QSize(16, 16));
    box->addWidget(m_list);
    box->addLayout(plat::OkCancelRow(this, u"查看"_qs).row);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    resize(300, 320);
}

StockRecord* CRelatedStocksDlg::FindRelated(int market, const std::string& code)
{
    CStockDataStore* store = StockStore();
    if (!store || code.empty())
        return nullptr;
    // For four characters the market argument is ignored and the first hit wins: "0700" is looked
    // up in market 31, then in 32, then in 31 again as "HK0700". Codes of other lengths go to the
    // ordinary lookup with the given market.
    if (code.size() == 4) {
        if (StockRecord* r = store->FindExtStock(31, code.c_str()))
            return r;
        if (StockRecord* r = store->FindExtStock(32, code.c_str()))
            return r;
        return store->FindExtStock(31, ("HK" + code).c_str());
    }
    return store->FindStock(code.c_str(), market);
}

BOOL CRelatedStocksDlg::OnInitDialog()
{
    static const ListColumn kColumns[3] = {{"证券代码", 60}, {"证券名称", 110}, {"类型", 60}};
    SetListColumns(m_list, kColumns, 3);
    m_rows.clear();
    CStockDataStore* store = StockStore();
    std::vector<RelatedStockEntry> entries(100);
    // A missing store or record gives an empty list. The limit passed must match the size of the
    // buffer.
    const int n = store && m_record ? store->GetRelatedStocks(m_record, entries.data(), 100) : 0;
    const QIcon icon = TerminalIcon(325);
    // The count is clamped again before use: a negative one gives no rows, and one above 100
    // cannot run past the buffer.
    for (int i = 0; i < std::clamp(n, 0, 100); ++i) {
        const RelatedStockEntry& e = entries[size_t(i)];
        Row row;
        row.code = ToolField(e.code, sizeof e.code);
        // Skipped before both the list item and the row are made, which keeps the two in step.
        if (row.code.empty())
            continue;
        // The entry's name (17 bytes) and type text (17 bytes) follow the code.
        const std::string storedName = ToolField(reinterpret_cast<const char*>(e.data), 17);
        row.type = ToolField(reinterpret_cast<const char*>(e.data) + 17, 17);
        row.record = FindRelated(e.market, row.code);
        // The name in the data store is preferred, and the entry's own copy serves when no record
        // was found. The two need different conversions for display, hence the choice at column 1.
        row.name = row.record ? ToolField(row.record->name, sizeof row.record->name) : storedName;
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(0, icon);
        item->setText(0, ShownText(row.code));
        item->setText(1, row.record ? DisplayText(row.name) : ShownText(row.name));
        item->setText(2, ShownText(row.type));
        // Row i belongs to list item i, and OnOK finds the record by that position alone, so
        // sorting or removing items on one side only would open the wrong security.
        m_rows.push_back(row);
    }
    if (m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(0));
    return TRUE;
}

void CRelatedStocksDlg::OnOK()
{
    QTreeWidgetItem* item = m_list->currentItem();
    const int i = item ? m_list->indexOfTopLevelItem(item) : -1;
    // An entry with no record is still listed, but choosing it does nothing.
    if (i < 0 || static_cast<size_t>(i) >= m_rows.size() || !m_rows[size_t(i)].record)
        return;
    const StockRecord* r = m_rows[size_t(i)].record;
    // The temporary string lives until the call returns, so its pointer is valid for the length of
    // the call.
    OpenStockChart(ToolField(r->code, sizeof r->code).c_str(), r->market, 0);
}
