/*
 * Lets the user choose an interval, a ranking kind and a category or block, then stores the choice
 * in the shared settings and opens the interval report. OnInitDialog fills the controls from
 * preset members, stored settings or the data date, and ReadControls copies them back into the
 * members. The combo box holds only names, so the position of an entry is its meaning:
 * FillCategories and StageRankBlockId must agree on the order and the counts. OnOK writes the
 * settings before it asks the host for the report.
 */
#include "terminal/analysis/StageRankDlg.h"

#include "terminal/analysis/HisView.h"
#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Splits yyyymmdd, so 20240315 becomes 2024, 3, 15; the function below is its inverse. A zero
// would give an invalid QDate, so the callers check the number first.
QDate StageRankQDate(int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }
int32_t StageRankDay(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }
// Converts the text to the display script, then decodes the resulting bytes as code page 950 for
// Qt.
QString StageRankShown(const std::string& gbk) { return plat::DecodeText(950, ConvertText(gbk.c_str())); }

} // namespace

// Undoes the order in which FillCategories adds blocks: 32 entries from 100, 52 from 200, then the
// two counted groups, then user blocks. With counts 10 and 20, entry 90 is 306, entry 94 is 400
// and entry 114 is user block 0. Wrong counts would shift every entry after 83.
int StageRankBlockId(int d, int specialCount, int conceptCount)
{
    if (d < 0)
        return -1;
    if (d < 32)
        return 100 + d;
    if (d <= 83)
        return 200 + (d - 32);
    if (d < 84 + specialCount)
        return 300 + (d - 84);
    if (d < 84 + specialCount + conceptCount)
        return 400 + (d - 84 - specialCount);
    return d - 84 - specialCount - conceptCount;
}

bool StageRankDatesValid(const QDate& start, const QDate& end, const QDate& today)
{
    return start.year() >= 1990 && end.year() >= 1990 && start <= today && end <= today && start <= end;
}

CStageRankDlg::CStageRankDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"階段排行"_qs);
    auto* box = new QVBoxLayout(this);
    auto* dates = new QGridLayout;
    dates->addWidget(new QLabel(u"起始日期:"_qs, this), 0, 0);
    m_start = new QDateEdit(this);
    m_start->setCalendarPopup(true);
    m_start->setDisplayFormat(u"yyyy-MM-dd"_qs);
    SetItemId(m_start, IDC_START);
    dates->addWidget(m_start, 0, 1);
    dates->addWidget(new QLabel(u"終止日期:"_qs, this), 1, 0);
    m_end = new QDateEdit(this);
    m_end->setCalendarPopup(true);
    m_end->setDisplayFormat(u"yyyy-MM-dd"_qs);
    SetItemId(m_end, IDC_END);
    dates->addWidget(m_end, 1, 1);
    box->addLayout(dates);

    auto* kindBox = new QGroupBox(u"排行類型"_qs, this);
    auto* kindGrid = new QGridLayout(kindBox);
    const char16_t* kinds[4] = {u"漲跌幅度", u"換手率排名", u"量變幅度", u"振蕩幅度"};
    // A group for each set of radio buttons keeps kind and range independent; the button ids equal
    // the values stored in kind and rangeType.
    auto* kindGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_kinds[i] = new QRadioButton(QString::fromUtf16(kinds[i]), kindBox);
        SetItemId(m_kinds[i], IDC_KIND_FIRST + i);
        kindGroup->addButton(m_kinds[i], i);
        // Lays the four kinds out two by two, so kind 3 lands in row 1, column 1.
        kindGrid->addWidget(m_kinds[i], i / 2, i % 2);
    }
    box->addWidget(kindBox);

    auto* rangeBox = new QGroupBox(u"排行范圍"_qs, this);
    auto* rangeGrid = new QGridLayout(rangeBox);
    auto* rangeGroup = new QButtonGroup(this);
    m_ranges[0] = new QRadioButton(u"常見分類"_qs, rangeBox);
    m_ranges[1] = new QRadioButton(u"常見板塊"_qs, rangeBox);
    for (int i = 0; i < 2; ++i) {
        SetItemId(m_ranges[i], i == 0 ? IDC_CATEGORIES : IDC_BLOCKS);
        rangeGroup->addButton(m_ranges[i], i);
        rangeGrid->addWidget(m_ranges[i], 0, i);
        // The clicked signal comes from the user and not from setChecked, so setting up the dialog
        // doesn't fill the list through this path.
        connect(m_ranges[i], &QRadioButton::clicked, this, [this] { OnRangeChanged(); });
    }
    m_list = new QComboBox(rangeBox);
    SetItemId(m_list, IDC_LIST);
    m_list->setMaxVisibleItems(20);
    rangeGrid->addWidget(m_list, 1, 0, 1, 2);
    box->addWidget(rangeBox);

    m_exact = new QCheckBox(u"精確復權"_qs, this);
    SetItemId(m_exact, IDC_EXACT);
    box->addWidget(m_exact);
    auto* note = new QLabel(u"階段排行功能在下載的日線數據中進行,請確保數據完整."_qs, this);
    SetItemId(note, IDC_NOTE);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: rgb(240, 0, 0);"_qs);
    box->addWidget(note);
    box->addLayout(plat::OkCancelRow(this, u"確定"_qs).row);
}

BOOL CStageRankDlg::OnInitDialog()
{
    // Comes before the dates are set, because a QDateEdit keeps its date within its range.
    SetDateCtrlWideRange(m_start);
    SetDateCtrlWideRange(m_end);
    // Items 16 pixels high.
    m_list->setStyleSheet(u"QComboBox { min-height: 16px; } QComboBox QAbstractItemView::item { min-height: 16px; }"_qs);
    // The stored setting replaces whatever value the caller gave exact.
    exact = UserSettings().HisViewTQ ? 1 : 0;
    const ReportViewSettings& rs = ReportSettings();
    // A preset date wins, then the stored interval, then the data date. The end is settled first
    // because the start may be derived from it.
    if (endDate <= 0)
        endDate = rs.intervalEnd > 0 ? rs.intervalEnd : TableState().dataDate;
    // 1296000 seconds are 15 days, so an end of 20240315 gives a start of 20240229. If the end is
    // invalid the start stays 0, and the checks below leave that control alone.
    if (startDate <= 0)
        startDate = rs.intervalStart > 0 ? rs.intervalStart
                                         : (IsValidDate(endDate) ? CTimeToDate(DateToCTime(endDate) - 1296000) : 0);
    if (IsValidDate(startDate))
        m_start->setDate(StageRankQDate(startDate));
    if (IsValidDate(endDate))
        m_end->setDate(StageRankQDate(endDate));
    m_kinds[std::clamp(kind, 0, 3)]->setChecked(true);
    m_ranges[rangeType ? 1 : 0]->setChecked(true);
    m_exact->setChecked(exact != 0);
    FillCategories();
    return TRUE;
}

void CStageRankDlg::ReadControls()
{
    for (int i = 0; i < 4; ++i)
        if (m_kinds[i]->isChecked())
            kind = i;
    rangeType = m_ranges[1]->isChecked() ? 1 : 0;
    exact = m_exact->isChecked() ? 1 : 0;
}

// The controls are read first, since FillCategories chooses its list by rangeType and not by the
// buttons.
void CStageRankDlg::OnRangeChanged()
{
    ReadControls();
    FillCategories();
}

void CStageRankDlg::FillCategories()
{
    m_list->clear();
    if (rangeType == 0) {
        // Entry k is category k, which lets OnOK store the selected index directly.
        for (int k = 0; k < 18; ++k)
            m_list->addItem(StageRankShown(CReportUnit::CategoryName(k, -1)));
        m_list->setCurrentIndex(6);
        return;
    }
    // CategoryName gets a category or a block id, with -1 for the one that isn't meant.
    auto add = [this](int id) {
        std::string name = CReportUnit::CategoryName(-1, id);
        m_list->addItem(StageRankShown(name));
    };
    for (int i = 0; i < 32; ++i)
        add(100 + i);
    for (int i = 0; i < 52; ++i)
        add(200 + i);
    // The count is capped just as in OnOK; a different cap there would turn later entries into the
    // wrong ids.
    for (int i = 0; i < std::min(SpecialBlocks().count, kMaxSpecialBlocks); ++i)
        add(300 + i);
    for (int i = 0; i < std::min(ConceptBlocks().count, kMaxConceptBlocks); ++i)
        add(400 + i);
    for (size_t i = 0; i < UserBlockList().size(); ++i)
        add(static_cast<int>(i));
    m_list->setCurrentIndex(0);
}

// Nothing is stored and the dialog stays open until an entry is selected and both dates pass.
void CStageRankDlg::OnOK()
{
    ReadControls();
    const int selected = m_list->currentIndex();
    if (selected < 0)
        return;
    // A set today replaces the system clock in the comparison.
    const QDate now = today > 0 ? StageRankQDate(today) : QDate::currentDate();
    if (!StageRankDatesValid(m_start->date(), m_end->date(), now)) {
        AppMessageBox(GetSafeHwnd(),
                      "日期输入不合理,\r\n第一日期不能大于第二日期,且都不能大于今日日期(确认你本机时间是正确的)",
                      MB_OK | MB_ICONWARNING);
        m_start->setFocus();
        return;
    }
    CloseViewByKind("His");
    UserSettingsRecord& us = UserSettings();
    us.HisViewTQ = exact;
    startDate = StageRankDay(m_start->date());
    endDate = StageRankDay(m_end->date());
    ReportSettings().intervalStart = startDate;
    ReportSettings().intervalEnd = endDate;
    // Exactly one of the two settings gets a value and the other gets -1, so category and block
    // can't both apply.
    if (rangeType == 0) {
        us.FirstHisGPType = selected;
        us.FirstHisBlockFlag = -1;
    } else {
        us.FirstHisGPType = -1;
        us.FirstHisBlockFlag =
            StageRankBlockId(selected, std::min(SpecialBlocks().count, kMaxSpecialBlocks),
                             std::min(ConceptBlocks().count, kMaxConceptBlocks));
    }
    EndDialog(IDOK);
    // Report 3 is the interval analysis. The kind is read from this object after the dialog has
    // ended, so the object must outlive the call. Without a host the settings are still saved.
    if (ReportViewHost* host = ReportViewHost::Get())
        host->OpenReportView(3, kind);
}
