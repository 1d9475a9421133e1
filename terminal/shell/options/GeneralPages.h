#pragma once
// The system options sheet's general pages: "設置1" (refresh periods, chart
// and grid look, tool bar and function-tree placement) and "設置2" (the
// often-used indicators, interface style, network speed). Each keeps a
// working copy of its options; the frame takes them after OK.

#include "terminal/controls/PropertySheet.h"

#include <array>
#include <string>
#include <vector>

class QTreeWidget;

// The options of "設置1", as the page edits them.
struct OtherPageValues {
    int AutoPageTime = 8, HQRefreshTime = 4, StatusRefreshTime = 5;
    int HLIGHTAMOUT = 100, HLIGHTNOWVOL = 500, ZFPeriod = 5, MinNNum = 10, DayNNum = 45;
    int MulNum = 9;      // 4, 9 or 16
    int ToolBarPos = 0, AutoHideBar = 0, nTreePosition = 0;
    int YHidden = 1, XHidden = 0, BeFixedXAxis = 0;
    short FixedXAxisNum = 20;
    int VOLTQ = 0, HisViewTQ = 1, ShowHqMine = 1, LongHighLine = 1, DrawBlue = 1, HasZBFlag = 0;
    int NoVScroll = 1, NoHScroll = 0, NoXHCol = 0, NotifyDownLoad = 1, HasPopTip = 1;

    static OtherPageValues FromSettings();
};

class COtherPage : public CPropertyPage {
public:
    explicit COtherPage(QWidget* parent = nullptr);

    OtherPageValues values;

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The leave-the-field rules of the three period edits.
    static int LeaveAutoPageTime(int v);
    static int LeaveHqRefreshTime(int v);
    static int LeaveStatusRefreshTime(int v);

    // The three default buttons.
    void OnDefaultColumnOrder();
    void OnResetIndicatorParameters();
    void OnDefaultColumnWidths();
    // Whether each of them has anything to do.
    static bool ColumnOrderDiffers();
    static bool IndicatorParametersDiffer();
    static bool ColumnWidthsDiffer();

private:
    void UpdateEnabling();
    int m_mulChoice = 1; // radio index of MulNum
};

class COther2Page : public CPropertyPage {
public:
    static constexpr int kMaxOftenUsed = 22;

    explicit COther2Page(QWidget* parent = nullptr);

    std::vector<std::string> oftenUsed; // short names, GBK
    int simpleModeChoice = 0;           // 0 傳統風格, 1 超強風格
    int netCondition = 1;

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // "=>": adds the left list's selection; false when refused.
    bool OnAdd();
    // "<=": removes the right list's selection; false when refused.
    bool OnRemove();
    void OnMove(bool up);

    QTreeWidget* available() const { return m_left; }
    QTreeWidget* chosen() const { return m_right; }

    // The special chart kinds offered after the engine's indicators.
    struct SpecialKind {
        const char* shortName;
        const char* displayName;
    };
    static const std::array<SpecialKind, 8>& SpecialKinds();

private:
    void FillChosen(int select);
    QTreeWidget* m_left = nullptr;
    QTreeWidget* m_right = nullptr;
};
