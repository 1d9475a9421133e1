/*
 * Builds and runs two pages of the options sheet, each editing a working copy that DoDataExchange
 * moves to and from the controls. COtherPage loads its copy from the user settings, corrects it in
 * OnOK and leaves it in values without writing it back, while its three default buttons change the
 * shared layout tables or the formula engine at once. COther2Page edits a list of indicator names
 * in which list rows double as indexes into the data behind them. Its OnOK writes straight into
 * the user settings and user.ini.
 */
#include "terminal/shell/options/GeneralPages.h"

#include "terminal/shell/options/OptionControls.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/dispatch/Dispatch.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/text/CodePage.h"
#include "platform/ini/Profile.h"
#include "platform/ui/DialogParts.h"
#include "platform/wnd/Wnd.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Ids of "設置1".
enum : int {
    kOptIdAutoPage = 1038, kOptIdHqRefresh = 1039, kOptIdStatusRefresh = 1043, kOptIdHlAmount = 1056, kOptIdHlVolume = 1073,
    kOptIdZfPeriod = 1061, kOptIdMinN = 1058, kOptIdDayN = 1059, kOptIdMul4 = 1051, kOptIdMul9 = 1052, kOptIdMul16 = 1053,
    kOptIdBarLeft = 1066, kOptIdBarRight = 1067, kOptIdBarTop = 1068, kOptIdBarBottom = 1069, kOptIdAutoHide = 1832,
    kOptIdTreeLeft = 1040, kOptIdTreeRight = 1041, kOptIdYLines = 1055, kOptIdXLines = 1054, kOptIdFixedX = 1906,
    kOptIdFixedXNum = 1907, kOptIdVolTq = 1060, kOptIdHisTq = 1065, kOptIdHqMine = 1070, kOptIdSolid = 1046, kOptIdBlue = 1072,
    kOptIdZbFlag = 1828, kOptIdNoVScroll = 1075, kOptIdNoHScroll = 1074, kOptIdNoXh = 1064, kOptIdNotifyDown = 1062,
    kOptIdPopTip = 1854, kOptIdDefOrder = 1045, kOptIdResetParams = 1048, kOptIdDefWidths = 1047,
};
// Ids of "設置2".
enum : int {
    // An id has to be unique within its own page only: 1592 and 1373 also stand for other controls
    // on a page in InterfacePages.cpp.
    kOptIdAllList = 1417, kOptIdOftenList = 1418, kOptIdAdd = 1610, kOptIdRemove = 1592, kOptIdUp = 1611, kOptIdDown = 1612,
    kOptIdClassic = 1745, kOptIdSuper = 2903, kOptIdNet0 = 1373, kOptIdNet1 = 1374, kOptIdNet2 = 1375, kOptIdNet3 = 1376,
};

// Returns the button pressed, which callers compare with IDYES. No is the default button, so a
// stray Enter does not confirm a reset.
int OptionsAsk(CPropertyPage* page, const char* question)
{
    return AppMessageBox(page->GetSafeHwnd(), question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
}

// Compares every parameter value of indicator groups 0 to 3 with its default and, when reset is
// set, writes the default back. The comparison comes before the write, so a resetting call still
// reports whether anything had differed.
bool OptionsParamsDiffer(CalcInterface& calc, bool reset)
{
    bool differs = false;
    for (int group = 0; group <= 3; ++group) {
        tag_INDEXINFO* records = calc[group];
        const int n = calc.GetIndexNum(group);
        // A group without records is passed over and the remaining groups are still checked.
        if (!records)
            continue;
        for (int i = 0; i < n; ++i) {
            tag_INDEXINFO& r = records[i];
            // paramCount is capped at CALC_MAX_PARAMS so that a larger count in a record cannot
            // run past the params array.
            const int params = std::min<int>(r.paramCount, CALC_MAX_PARAMS);
            // One parameter holds several values but a single default, so each value is measured
            // against the same number. There is no early exit on a difference, because a reset has
            // to reach all of them.
            for (int p = 0; p < params; ++p)
                for (float& v : r.params[p].value) {
                    if (v != r.params[p].defaultValue)
                        differs = true;
                    if (reset)
                        v = r.params[p].defaultValue;
                }
        }
    }
    return differs;
}

} // namespace

// ---------------------------------------------------------------- 設置1

OtherPageValues OtherPageValues::FromSettings()
{
    // The copy is made field by field: a new option needs a line here besides its member in the
    // struct and its control in COtherPage::DoDataExchange.
    const UserSettingsRecord& s = UserSettings();
    OtherPageValues v;
    v.AutoPageTime = s.AutoPageTime;
    v.HQRefreshTime = s.HQRefreshTime;
    v.StatusRefreshTime = s.StatusRefreshTime;
    v.HLIGHTAMOUT = s.HLIGHTAMOUT;
    v.HLIGHTNOWVOL = s.HLIGHTNOWVOL;
    v.ZFPeriod = s.ZFPeriod;
    v.MinNNum = s.MinNNum;
    v.DayNNum = s.DayNNum;
    v.MulNum = s.MulNum;
    v.ToolBarPos = s.ToolBarPos;
    v.AutoHideBar = s.AutoHideBar;
    v.nTreePosition = s.nTreePosition;
    v.YHidden = s.YHidden;
    v.XHidden = s.XHidden;
    v.BeFixedXAxis = s.BeFixedXAxis;
    // The page edits this as a short; DoDataExchange limits it to 1 to 999, which fits.
    v.FixedXAxisNum = static_cast<short>(s.FixedXAxisNum);
    v.VOLTQ = s.VOLTQ;
    v.HisViewTQ = s.HisViewTQ;
    v.ShowHqMine = s.ShowHqMine;
    v.LongHighLine = s.LongHighLine;
    v.DrawBlue = s.DrawBlue;
    v.HasZBFlag = s.HasZBFlag;
    v.NoVScroll = s.NoVScroll;
    v.NoHScroll = s.NoHScroll;
    v.NoXHCol = s.NoXHCol;
    v.NotifyDownLoad = s.NotifyDownLoad;
    v.HasPopTip = s.HasPopTip;
    return v;
}

// Applied when the user finishes the field. Values 1 to 3 stand here and are raised only by OnOK:
// 2 stays 2 on leaving the field and becomes 4, with a message, on OK. 900 becomes 600 at once.
int COtherPage::LeaveAutoPageTime(int v)
{
    // Past the upper end the value is held at it (not set back to 60).
    return std::clamp(v, 1, 600);
}
// The lower end equals the minimum in OnOK, so a 2 typed here turns into 4 without a message.
int COtherPage::LeaveHqRefreshTime(int v) { return std::clamp(v, 4, 60); }
// 1 to 4 pass here and are raised to 5 in OnOK; 75 becomes 60.
int COtherPage::LeaveStatusRefreshTime(int v) { return std::clamp(v, 1, 60); }

// Takes the working copy from the settings, then builds the controls and connects them. The
// controls get their values later, through DoDataExchange.
COtherPage::COtherPage(QWidget* parent) : CPropertyPage(ConvertText("設置1"), parent), values(OtherPageValues::FromSettings())
{
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one caption, edit and unit line to the grid. row is shared by reference with radioRow
    // below, so the calls' order is the order on screen.
    auto editRow = [&](const QString& caption, int id, const QString& unit, int (*leave)(int)) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        QLineEdit* e = options::Edit(this, id);
        grid->addWidget(e, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, this), row, 2);
        // The lambda outlives this call, so it captures the edit and the rule by value. Fields
        // passed nullptr have no rule on leaving and are checked by DDV_MinMaxInt instead.
        if (leave)
            connect(e, &QLineEdit::editingFinished, this, [e, leave] {
                bool ok = false;
                const int v = e->text().trimmed().toInt(&ok);
                // Empty or non-numeric text fails the conversion and is left as typed. setText
                // does not emit editingFinished, so the correction does not call this slot again.
                if (ok)
                    e->setText(QString::number(leave(v)));
            });
        ++row;
    };
    editRow(u"自動換頁時間："_qs, kOptIdAutoPage, u"秒"_qs, &LeaveAutoPageTime);
    editRow(u"行情表刷新時間："_qs, kOptIdHqRefresh, u"秒"_qs, &LeaveHqRefreshTime);
    editRow(u"狀態欄刷新時間："_qs, kOptIdStatusRefresh, u"秒"_qs, &LeaveStatusRefreshTime);
    editRow(u"盤口高亮成交額："_qs, kOptIdHlAmount, u"萬元"_qs, nullptr);
    editRow(u"現量高亮成交量："_qs, kOptIdHlVolume, u"手"_qs, nullptr);
    editRow(u"漲速周期分鐘數："_qs, kOptIdZfPeriod, QString(), nullptr);
    editRow(u"多分鐘線分鐘數："_qs, kOptIdMinN, QString(), nullptr);
    editRow(u"多日線天數："_qs, kOptIdDayN, QString(), nullptr);

    auto radioRow = [&](const QString& caption, std::initializer_list<std::pair<int, QString>> items) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(caption, this));
        std::vector<QRadioButton*> rs;
        for (const auto& [id, text] : items) {
            rs.push_back(options::Radio(this, id, text));
            line->addWidget(rs.back());
        }
        // Qt makes radio buttons under one parent exclusive together by default. The page has
        // several independent sets, so each row forms its own group.
        options::Group(rs);
        line->addStretch();
        grid->addLayout(line, row++, 0, 1, 3);
    };
    radioRow(u"多股同列數："_qs, {{kOptIdMul4, u"4圖"_qs}, {kOptIdMul9, u"9圖"_qs}, {kOptIdMul16, u"16圖"_qs}});
    radioRow(u"工具欄位置："_qs,
             {{kOptIdBarLeft, u"左"_qs}, {kOptIdBarRight, u"右"_qs}, {kOptIdBarTop, u"上"_qs}, {kOptIdBarBottom, u"下"_qs}});
    QCheckBox* autoHide = options::Check(this, kOptIdAutoHide, u"工具欄位置在上并自動隱藏"_qs);
    grid->addWidget(autoHide, row++, 0, 1, 3);
    radioRow(u"功能樹位置："_qs, {{kOptIdTreeLeft, u"左"_qs}, {kOptIdTreeRight, u"右"_qs}});

    auto* checks = new QGridLayout;
    QCheckBox* yLines = options::Check(this, kOptIdYLines, u"橫坐標線"_qs);
    QCheckBox* xLines = options::Check(this, kOptIdXLines, u"縱坐標線"_qs);
    QCheckBox* fixedX = options::Check(this, kOptIdFixedX, u"固定間隔:"_qs);
    auto* xRow = new QHBoxLayout;
    xRow->addWidget(yLines);
    xRow->addWidget(xLines);
    xRow->addWidget(fixedX);
    xRow->addWidget(options::Edit(this, kOptIdFixedXNum, 40));
    xRow->addStretch();
    checks->addLayout(xRow, 0, 0, 1, 2);
    // Row 0 of this grid holds the axis line options, so the boxes start at row 1, two to a row:
    // index 3 goes to row 2, column 1.
    const std::pair<int, QString> boxes[] = {
        {kOptIdVolTq, u"分析圖成交量復權"_qs},
        {kOptIdHisTq, u"報表精確復權"_qs},
        {kOptIdHqMine, u"行情表顯示雷標記"_qs},
        {kOptIdSolid, u"使用實心選中矩"_qs},
        {kOptIdBlue, u"行情表價變藍色反顯"_qs},
        {kOptIdZbFlag, u"指標值漲跌指示"_qs},
        {kOptIdNoVScroll, u"不顯示報價中的垂直滾動條(重進生效)"_qs},
        {kOptIdNoHScroll, u"不顯示報價和報表中的水平滾動條"_qs},
        {kOptIdNoXh, u"不顯示報價和報表中的序號列"_qs},
        {kOptIdNotifyDown, u"收市后退出系統提示下載日線"_qs},
        {kOptIdPopTip, u"退出系統時提示用戶確認"_qs},
    };
    int i = 0;
    for (const auto& [id, text] : boxes) {
        checks->addWidget(options::Check(this, id, text), 1 + i / 2, i % 2);
        ++i;
    }

    auto* buttons = new QVBoxLayout;
    const std::pair<int, QString> pushes[] = {
        {kOptIdDefOrder, u"缺省欄目順序"_qs}, {kOptIdResetParams, u"重置指標參數"_qs}, {kOptIdDefWidths, u"缺省欄目寬度"_qs}};
    for (const auto& [id, text] : pushes) {
        auto* b = new QPushButton(text, this);
        SetItemId(b, id);
        // An auto-default button in a dialog can be pressed by Enter; these open reset questions,
        // so that is switched off.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(checks);
    all->addStretch();

    // These three boxes decide which other controls are usable, so each change recomputes the
    // whole enabling state.
    connect(autoHide, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(xLines, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(fixedX, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    // Connected to clicked, which setChecked does not emit, so loading the page does not bring up
    // the explanation. item() finds a control by id, so these connections follow the creation of
    // the controls.
    connect(static_cast<QCheckBox*>(item(kOptIdVolTq)), &QCheckBox::clicked, this, [this] {
        AppMessageBox(GetSafeHwnd(),
                      "成交量复权的含义是:\r\n当进行复权时,成交量也进行相应的复权折算.\r\n"
                      "成交量复权对于使用某些成本类画线指标有意义,但可能会造成历史当日的换手率不正确.",
                      MB_OK | MB_ICONINFORMATION);
    });
    connect(static_cast<QPushButton*>(item(kOptIdDefOrder)), &QPushButton::clicked, this, [this] { OnDefaultColumnOrder(); });
    connect(static_cast<QPushButton*>(item(kOptIdResetParams)), &QPushButton::clicked, this,
            [this] { OnResetIndicatorParameters(); });
    connect(static_cast<QPushButton*>(item(kOptIdDefWidths)), &QPushButton::clicked, this, [this] { OnDefaultColumnWidths(); });
}

// Moves values in both directions: into the controls when dx.save is false, back into the working
// copy when it is true. Each range check follows the transfer of the same field, since it tests
// the number just read.
void COtherPage::DoDataExchange(plat::DataExchange& dx)
{
    using namespace plat;
    OtherPageValues& v = values;
    DDX_Text(dx, kOptIdAutoPage, v.AutoPageTime);
    DDX_Text(dx, kOptIdHqRefresh, v.HQRefreshTime);
    DDX_Text(dx, kOptIdStatusRefresh, v.StatusRefreshTime);
    DDX_Text(dx, kOptIdHlAmount, v.HLIGHTAMOUT);
    DDV_MinMaxInt(dx, kOptIdHlAmount, v.HLIGHTAMOUT, 10, 100000);
    DDX_Text(dx, kOptIdHlVolume, v.HLIGHTNOWVOL);
    DDV_MinMaxInt(dx, kOptIdHlVolume, v.HLIGHTNOWVOL, 10, 100000);
    DDX_Text(dx, kOptIdZfPeriod, v.ZFPeriod);
    DDV_MinMaxInt(dx, kOptIdZfPeriod, v.ZFPeriod, 1, 60);
    DDX_Text(dx, kOptIdMinN, v.MinNNum);
    DDV_MinMaxInt(dx, kOptIdMinN, v.MinNNum, 1, 200);
    DDX_Text(dx, kOptIdDayN, v.DayNNum);
    DDV_MinMaxInt(dx, kOptIdDayN, v.DayNNum, 1, 300);
    // The radio index is derived only when loading; on saving it must keep what DDX_Radio reads. 4
    // gives 0, 16 gives 2, and anything else, such as 12, shows as the 9-chart choice.
    if (!dx.save)
        m_mulChoice = v.MulNum == 4 ? 0 : v.MulNum == 16 ? 2 : 1;
    DDX_Radio(dx, {kOptIdMul4, kOptIdMul9, kOptIdMul16}, m_mulChoice);
    DDX_Radio(dx, {kOptIdBarLeft, kOptIdBarRight, kOptIdBarTop, kOptIdBarBottom}, v.ToolBarPos);
    DDX_Check(dx, kOptIdAutoHide, v.AutoHideBar);
    DDX_Radio(dx, {kOptIdTreeLeft, kOptIdTreeRight}, v.nTreePosition);
    DDX_Check(dx, kOptIdYLines, v.YHidden);
    DDX_Check(dx, kOptIdXLines, v.XHidden);
    DDX_Check(dx, kOptIdFixedX, v.BeFixedXAxis);
    DDX_Text(dx, kOptIdFixedXNum, v.FixedXAxisNum);
    DDV_MinMaxInt(dx, kOptIdFixedXNum, v.FixedXAxisNum, 1, 999);
    DDX_Check(dx, kOptIdVolTq, v.VOLTQ);
    DDX_Check(dx, kOptIdHisTq, v.HisViewTQ);
    DDX_Check(dx, kOptIdHqMine, v.ShowHqMine);
    // The box reads "use the solid selection": ticked is LongHighLine 0.
    int solid = v.LongHighLine ? 0 : 1;
    // The box works on an inverted local copy, which goes back into LongHighLine further down once
    // the exchange has succeeded.
    DDX_Check(dx, kOptIdSolid, solid);
    DDX_Check(dx, kOptIdBlue, v.DrawBlue);
    DDX_Check(dx, kOptIdZbFlag, v.HasZBFlag);
    DDX_Check(dx, kOptIdNoVScroll, v.NoVScroll);
    DDX_Check(dx, kOptIdNoHScroll, v.NoHScroll);
    DDX_Check(dx, kOptIdNoXh, v.NoXHCol);
    DDX_Check(dx, kOptIdNotifyDown, v.NotifyDownLoad);
    DDX_Check(dx, kOptIdPopTip, v.HasPopTip);
    // Derived values are written only after a save in which no check failed, so a rejected field
    // leaves LongHighLine and MulNum as they were.
    if (dx.save && !dx.failed) {
        v.LongHighLine = solid ? 0 : 1;
        // Reverses the mapping made on loading: index 0 is 4, 2 is 16, and 1 or no selection is 9.
        v.MulNum = m_mulChoice == 0 ? 4 : m_mulChoice == 2 ? 16 : 9;
        // A negative index stands for no ticked radio; it falls back to the first choice, left.
        if (v.ToolBarPos < 0)
            v.ToolBarPos = 0;
        if (v.nTreePosition < 0)
            v.nTreePosition = 0;
    }
}

// Derives the enabling from the current state of the boxes, not from values, so it is right while
// the user is still editing. Auto-hide implies the top edge and therefore locks the four position
// radios.
void COtherPage::UpdateEnabling()
{
    const bool autoHide = IsDlgButtonChecked(kOptIdAutoHide) == BST_CHECKED;
    for (int id : {kOptIdBarLeft, kOptIdBarRight, kOptIdBarTop, kOptIdBarBottom})
        EnableItem(id, !autoHide);
    const bool xLines = IsDlgButtonChecked(kOptIdXLines) == BST_CHECKED;
    EnableItem(kOptIdFixedX, xLines);
    // The interval needs both boxes ticked, because a fixed interval has a meaning only while
    // those lines are drawn.
    EnableItem(kOptIdFixedXNum, xLines && IsDlgButtonChecked(kOptIdFixedX) == BST_CHECKED);
}

BOOL COtherPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Called explicitly because toggled fires only on a change: a box whose loaded state equals
    // its initial one would not trigger it. It reads the boxes, so it follows the base call.
    UpdateEnabling();
    EnableItem(kOptIdZfPeriod, HqServer().NewerListProtocol());
    // Each default button is usable only while its data differs from the defaults, checked once
    // here; a confirmed reset disables its button again.
    EnableItem(kOptIdDefOrder, ColumnOrderDiffers());
    EnableItem(kOptIdResetParams, IndicatorParametersDiffer());
    EnableItem(kOptIdDefWidths, ColumnWidthsDiffer());
    return TRUE;
}

// Raises values below the minimum and tells the user about each one. It works on values, so the
// controls must have been read into them before this runs.
void COtherPage::OnOK()
{
    struct Minimum {
        int* value;
        int least;
        const char* message;
    };
    // Each rule points into values, so the loop corrects the field itself. With 3 in all three
    // fields the user gets three messages and the values become 4, 4 and 5.
    const Minimum rules[] = {
        {&values.AutoPageTime, 4, "您设置的自动换页时间太小,系统自动恢复成4秒钟!"},
        {&values.HQRefreshTime, 4, "您设置的行情表刷新时间太小,系统自动恢复成4秒钟!"},
        {&values.StatusRefreshTime, 5, "您设置的状态栏刷新时间太小,系统自动恢复成5秒钟!"},
    };
    for (const Minimum& m : rules)
        if (*m.value < m.least) {
            AppMessageBox(GetSafeHwnd(), m.message, MB_OK | MB_ICONINFORMATION);
            *m.value = m.least;
        }
    // The field is disabled under the other protocol, so the period is fixed at 5 whatever the
    // settings held.
    if (!HqServer().NewerListProtocol())
        values.ZFPeriod = 5;
}

bool COtherPage::ColumnOrderDiffers()
{
    // A default-constructed LayoutTables carries the default layout; it is built on the first call
    // and kept for later ones.
    static const LayoutTables defaults;
    return Layouts().layout1 != defaults.layout1;
}

bool COtherPage::IndicatorParametersDiffer()
{
    CalcInterface* calc = GetCalcEngine();
    // Without an engine there is nothing to compare, so the answer is false and the button stays
    // disabled.
    return calc && OptionsParamsDiffer(*calc, false);
}

bool COtherPage::ColumnWidthsDiffer()
{
    static const LayoutTables defaults;
    // Widths are floats, so gaps under 0.0001 count as equal: 60.00005 against 60 is no
    // difference, 60.5 is. The first real difference ends the search.
    for (int i = 0; i < kColumnWidths; ++i)
        if (std::fabs(Layouts().widths[i] - defaults.widths[i]) >= 0.0001f)
            return true;
    return false;
}

// Replaces the shared column order at once, independent of the sheet's OK, and has an open grid
// lay itself out anew.
void COtherPage::OnDefaultColumnOrder()
{
    if (OptionsAsk(this, "您确定恢复到缺省栏目顺序吗?") != IDYES)
        return;
    Layouts().layout1 = LayoutTables().layout1;
    EnableItem(kOptIdDefOrder, false);
    // SendMessage returns only after the grid has handled the message, so the flag is 0 during
    // that handling. A posted message would arrive after the flag is back at 1.
    DispatchShared().gridReloadOnActivate = 0;
    // The grid takes layout 1's order again when it re-lays out its columns.
    if (CTerminalView* view = GetViewByKind("Grid"))
        SendMessage(view->GetViewWindow(), 2132, 0, 0);
    DispatchShared().gridReloadOnActivate = 1;
}

void COtherPage::OnResetIndicatorParameters()
{
    if (OptionsAsk(this, "您确定重置指标参数吗?") != IDYES)
        return;
    // The second argument makes the comparison write the defaults into the engine's own records;
    // the returned difference is not needed here.
    if (CalcInterface* calc = GetCalcEngine())
        OptionsParamsDiffer(*calc, true);
    EnableItem(kOptIdResetParams, false);
}

void COtherPage::OnDefaultColumnWidths()
{
    if (OptionsAsk(this, "您确定恢复到缺省栏目宽度吗?") != IDYES)
        return;
    // The new widths are in place before the message is posted, as the grid handles it later,
    // after this method has returned.
    Layouts().widths = LayoutTables().widths;
    EnableItem(kOptIdDefWidths, false);
    if (CTerminalView* view = FindViewByKind("Grid"))
        PostMessage(view->GetViewWindow(), 2139, 0, 0);
}

// ---------------------------------------------------------------- 設置2

const std::array<COther2Page::SpecialKind, 8>& COther2Page::SpecialKinds()
{
    // The order is significant: OnInitDialog numbers these entries 1 to 8 as row data and OnAdd
    // goes back with data - 1, so "TBL" is 7 in the list and index 6 here. A change in the count
    // also needs the range in OnAdd changed.
    static const std::array<SpecialKind, 8> kinds = {{{"EQUVOL", "等量图"},
                                                      {"EQUK", "等量Ｋ线"},
                                                      {"CAN", "压缩图"},
                                                      {"OX", "圈叉图"},
                                                      {"OXHL", "高低圈叉图"},
                                                      {"TPO", "四度空间"},
                                                      {"TBL", "新三价线"},
                                                      {"TOW", "宝塔线"}}};
    return kinds;
}

namespace {

// Turns a GBK string into list text by way of code page 950. It serves display only; oftenUsed
// keeps the unconverted names, which are what gets compared and saved.
QString Other2Display(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

QTreeWidget* Other2List(QWidget* page, int id)
{
    QTreeWidget* list = plat::ReportList(page, id, false);
    list->setColumnCount(2);
    list->header()->hide();
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 100);
    list->setMinimumHeight(220);
    return list;
}

} // namespace

// Builds the controls and reads the network choice. The lists and the style choice are filled in
// OnInitDialog.
COther2Page::COther2Page(QWidget* parent) : CPropertyPage(ConvertText("設置2"), parent)
{
    const UserSettingsRecord& s = UserSettings();
    netCondition = s.NetCondition;
    m_left = Other2List(this, kOptIdAllList);
    m_right = Other2List(this, kOptIdOftenList);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    const std::pair<int, QString> moves[] = {
        {kOptIdAdd, u"=>"_qs}, {kOptIdRemove, u"<="_qs}, {kOptIdUp, u"上移"_qs}, {kOptIdDown, u"下移"_qs}};
    for (const auto& [id, text] : moves) {
        auto* b = new QPushButton(text, this);
        SetItemId(b, id);
        b->setAutoDefault(false);
        middle->addWidget(b);
    }
    middle->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_left);
    lists->addLayout(middle);
    lists->addWidget(m_right);

    // This switch affects only the caption of the second style here; OnInitDialog uses the same
    // key to choose the default style.
    const bool ferrow = GetPrivateProfileIntA("Other", "FerrowStyle", 0,
                                              (AppGlobals().programFolder + "connect.cfg").c_str()) != 0;
    auto* style = new QGroupBox(u"界面風格"_qs, this);
    style->setObjectName(u"styleGroup"_qs);
    auto* styleRow = new QHBoxLayout(style);
    QRadioButton* classic = options::Radio(this, kOptIdClassic, u"傳統風格"_qs);
    QRadioButton* super = options::Radio(this, kOptIdSuper, ferrow ? u"Zintar风格"_qs : u"超強風格"_qs);
    options::Group({classic, super});
    styleRow->addWidget(classic);
    styleRow->addWidget(super);
    styleRow->addWidget(new QLabel(u"(改變風格后需重新進入系統才能生效)"_qs, style));
    styleRow->addStretch();

    auto* net = new QGroupBox(u"上網環境"_qs, this);
    net->setObjectName(u"netGroup"_qs);
    auto* netBox = new QVBoxLayout(net);
    auto* netRow = new QHBoxLayout;
    QRadioButton* n0 = options::Radio(this, kOptIdNet0, u"低速網絡"_qs);
    QRadioButton* n1 = options::Radio(this, kOptIdNet1, u"中速網絡"_qs);
    QRadioButton* n2 = options::Radio(this, kOptIdNet2, u"較快網絡"_qs);
    QRadioButton* n3 = options::Radio(this, kOptIdNet3, u"快速網絡"_qs);
    options::Group({n0, n1, n2, n3});
    for (QRadioButton* r : {n0, n1, n2, n3})
        netRow->addWidget(r);
    netRow->addStretch();
    netBox->addLayout(netRow);
    auto* note = new QLabel(u"(在撥號等低速上網情況下,有些數據可能維護不全面,請視網絡環境進行設置)"_qs, net);
    note->setWordWrap(true);
    netBox->addWidget(note);
    // Hidden as the template has them; shown when the page is initialised.
    style->hide();
    net->hide();

    auto* all = new QVBoxLayout(this);
    all->addLayout(lists);
    all->addWidget(style);
    all->addWidget(net);
    all->addStretch();

    connect(static_cast<QPushButton*>(item(kOptIdAdd)), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(static_cast<QPushButton*>(item(kOptIdRemove)), &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(static_cast<QPushButton*>(item(kOptIdUp)), &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(static_cast<QPushButton*>(item(kOptIdDown)), &QPushButton::clicked, this, [this] { OnMove(false); });
    // A double click does the same as the arrow button, since both handlers work on the list's
    // current item.
    connect(m_left, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_right, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(); });
}

void COther2Page::DoDataExchange(plat::DataExchange& dx)
{
    plat::DDX_Radio(dx, {kOptIdClassic, kOptIdSuper}, simpleModeChoice);
    plat::DDX_Radio(dx, {kOptIdNet0, kOptIdNet1, kOptIdNet2, kOptIdNet3}, netCondition);
    // With no network radio ticked the stored setting is taken back, so OnOK sees no change and
    // does not announce one.
    if (dx.save && netCondition < 0)
        netCondition = UserSettings().NetCondition;
    if (dx.save && simpleModeChoice < 0)
        simpleModeChoice = 0;
}

BOOL COther2Page::OnInitDialog()
{
    const UserSettingsRecord& s = UserSettings();
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    const bool ferrow = GetPrivateProfileIntA("Other", "FerrowStyle", 0, cfg.c_str()) != 0;
    const std::string ini = AppGlobals().userFolder + "user.ini";
    // The missing-key default depends on FerrowStyle: 0 when it is on, 1 otherwise. The radio
    // index is the reverse of the stored number, so SimpleMode 1 selects the first radio, choice
    // 0.
    const int simple = static_cast<int>(GetPrivateProfileIntA("Other", "SimpleMode", ferrow ? 0 : 1, ini.c_str()));
    simpleModeChoice = simple ? 0 : 1;

    oftenUsed.clear();
    // The stored count is held to the array's size, so a negative or too large number cannot lead
    // the loop outside OftenUseZb.
    const int count = std::clamp(s.nOftenUseZb, 0, kMaxOftenUsed);
    for (int i = 0; i < count; ++i)
        oftenUsed.push_back(s.OftenUseZb[i]);

    m_left->clear();
    if (CalcInterface* calc = GetCalcEngine()) {
        tag_INDEXINFO* records = (*calc)[0];
        const int n = records ? calc->GetIndexNum(0) : 0;
        for (int i = 0; i < n; ++i) {
            // strnlen stops at the field's size, so a name that fills its array without a
            // terminator is still read correctly.
            const std::string name(records[i].name, strnlen(records[i].name, sizeof records[i].name));
            const std::string desc(records[i].description, strnlen(records[i].description, sizeof records[i].description));
            auto* it = new QTreeWidgetItem(m_left, {Other2Display(name.c_str()), Other2Display(desc.c_str())});
            // Data 0 marks an engine indicator. Its row number is its index in group 0, which
            // OnAdd relies on, so these rows must come first and in engine order.
            it->setData(0, Qt::UserRole, 0);
        }
    }
    const int engineRows = m_left->topLevelItemCount();
    int data = 1;
    for (const SpecialKind& k : SpecialKinds()) {
        auto* it = new QTreeWidgetItem(m_left, {Other2Display(k.shortName), Other2Display(k.displayName)});
        it->setData(0, Qt::UserRole, data++);
    }
    // Selects the last engine indicator, just before the special kinds: with 100 engine rows that
    // is row 99. Without engine rows no selection is made here.
    if (engineRows > 0) {
        QTreeWidgetItem* last = m_left->topLevelItem(engineRows - 1);
        m_left->setCurrentItem(last);
        m_left->scrollToItem(last);
    }
    // The last chosen entry is selected; for an empty list the index is -1 and FillChosen selects
    // nothing.
    FillChosen(static_cast<int>(oftenUsed.size()) - 1);
    if (QWidget* g = findChild<QWidget*>(u"styleGroup"_qs))
        g->show();
    if (QWidget* g = findChild<QWidget*>(u"netGroup"_qs))
        g->show();
    // simpleModeChoice was set only above, so the radios are loaded at the end.
    UpdateData(false);
    return TRUE;
}

// Rebuilds the right list from oftenUsed, keeping row i equal to entry i; OnRemove and OnMove
// depend on that. A name unknown to engine group 0 gets an empty description.
void COther2Page::FillChosen(int select)
{
    m_right->clear();
    for (const std::string& name : oftenUsed) {
        std::string desc;
        if (CalcInterface* calc = GetCalcEngine())
            if (tag_INDEXINFO* r = calc->GetIndexInfo(0, name.c_str()))
                desc.assign(r->description, strnlen(r->description, sizeof r->description));
        // The item belongs to the tree it is created in, and clear() above deletes the old ones.
        new QTreeWidgetItem(m_right, {Other2Display(name.c_str()), Other2Display(desc.c_str())});
    }
    if (select >= 0 && select < m_right->topLevelItemCount()) {
        QTreeWidgetItem* it = m_right->topLevelItem(select);
        m_right->setCurrentItem(it);
        m_right->scrollToItem(it);
    }
}

bool COther2Page::OnAdd()
{
    QTreeWidgetItem* it = m_left->currentItem();
    if (!it)
        return false;
    const int data = it->data(0, Qt::UserRole).toInt();
    std::string name;
    // Special kinds are resolved through their number, engine indicators through their row. The
    // range matches the eight entries of SpecialKinds.
    if (data >= 1 && data <= 8) {
        name = SpecialKinds()[data - 1].shortName;
    } else if (CalcInterface* calc = GetCalcEngine()) {
        const int row = m_left->indexOfTopLevelItem(it);
        tag_INDEXINFO* records = (*calc)[0];
        // The row is checked against the engine's present count, as the records are read anew and
        // not kept from the filling of the list.
        if (!records || row < 0 || row >= calc->GetIndexNum(0))
            return false;
        name.assign(records[row].name, strnlen(records[row].name, sizeof records[row].name));
    } else {
        return false;
    }
    // The limit is tested before the duplicate, so a full list reports the limit even for a name
    // it already has. The message spells out 22 and has to follow kMaxOftenUsed.
    if (static_cast<int>(oftenUsed.size()) >= kMaxOftenUsed) {
        AppMessageBox(GetSafeHwnd(), "常用指标数已经达到上限22个,请先删除掉一部分再添加!", MB_OK | MB_ICONERROR);
        return false;
    }
    if (std::find(oftenUsed.begin(), oftenUsed.end(), name) != oftenUsed.end()) {
        AppMessageBox(GetSafeHwnd(), "此指标在常用指标中已经存在!", MB_OK | MB_ICONERROR);
        return false;
    }
    oftenUsed.push_back(name);
    FillChosen(static_cast<int>(oftenUsed.size()) - 1);
    SetModified();
    return true;
}

bool COther2Page::OnRemove()
{
    const int row = m_right->currentItem() ? m_right->indexOfTopLevelItem(m_right->currentItem()) : -1;
    if (row < 0 || row >= static_cast<int>(oftenUsed.size()))
        return false;
    // The last remaining entry cannot be removed, so this method never empties the list.
    if (oftenUsed.size() < 2) {
        AppMessageBox(GetSafeHwnd(), "常用指标至少要保留一个!", MB_OK | MB_ICONERROR);
        return false;
    }
    oftenUsed.erase(oftenUsed.begin() + row);
    // The entry that moved up into the gap is selected: removing row 1 of 5 selects row 1 again,
    // removing row 4 selects row 3, the new last one.
    FillChosen(std::min(row, static_cast<int>(oftenUsed.size()) - 1));
    SetModified();
    return true;
}

void COther2Page::OnMove(bool up)
{
    const int row = m_right->currentItem() ? m_right->indexOfTopLevelItem(m_right->currentItem()) : -1;
    // The neighbour to swap with; at the top going up it is -1, at the bottom going down it equals
    // the size, and both end without a change.
    const int other = up ? row - 1 : row + 1;
    if (row < 0 || other < 0 || other >= static_cast<int>(oftenUsed.size()))
        return;
    std::swap(oftenUsed[row], oftenUsed[other]);
    // The selection follows the moved entry, so repeated presses carry it further.
    FillChosen(other);
    SetModified();
}

void COther2Page::OnOK()
{
    UserSettingsRecord& s = UserSettings();
    // Only a real change is stored and announced.
    if (netCondition != s.NetCondition) {
        s.NetCondition = netCondition;
        AppMessageBox(GetSafeHwnd(), "上网环境的设置需要重新进入系统才能生效!", MB_OK | MB_ICONINFORMATION);
    }
    s.nOftenUseZb = static_cast<int>(oftenUsed.size());
    // Slots past the count are emptied, so no name from a longer earlier list stays in the
    // settings.
    for (int i = 0; i < kMaxOftenUsed; ++i)
        s.OftenUseZb[i] = i < s.nOftenUseZb ? oftenUsed[i] : std::string();
    const std::string ini = AppGlobals().userFolder + "user.ini";
    WritePrivateProfileStringA("Other", "nOftenUseZb", std::to_string(s.nOftenUseZb).c_str(), ini.c_str());
    char key[32];
    for (int i = 0; i < s.nOftenUseZb; ++i) {
        // Two digits number the keys from OftenUseZb00; the count written above says how many of
        // them are valid.
        std::snprintf(key, sizeof key, "OftenUseZb%02d", i);
        WritePrivateProfileStringA("Other", key, oftenUsed[i].c_str(), ini.c_str());
    }
    // The style takes effect at the next start; only the file changes.
    WritePrivateProfileStringA("Other", "SimpleMode", simpleModeChoice == 0 ? "1" : "0", ini.c_str());
}
