#pragma once
// The 220-pixel pane to the right of every chart: the journal rows of the
// chart's selected range ("明细"), the positions of the selected day with
// their floating profit ("持仓") and by market value ("市值"), chosen with
// a three-tab strip along its bottom.

#include "account_plugin/data/AccountRecords.h"
#include "account_plugin/ui/PaneBase.h"

#include "platform/gdi/Gdi.h"

#include <vector>

namespace moxavel {

class CChartPane;
class CTabStripWnd;
struct SecuritySeries;

class CDaySidePane : public CPaneBase {
public:
    explicit CDaySidePane(HWND host);
    ~CDaySidePane() override;
    CDaySidePane(const CDaySidePane&) = delete;
    CDaySidePane& operator=(const CDaySidePane&) = delete;

    int GetKind() override { return 0; }
    void SetHostWindow(HWND host) override { m_host = host; }
    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual int SetUser(int userId)
    {
        m_userId = userId;
        return 0;
    }
    virtual int OnLButtonDown(CDC&, int, int) { return 0; }
    virtual int OnRButtonDown(CDC&, int, int) { return 0; }
    virtual int OnPaint();

    void SetRows(const JournalRecord* rows, int count)
    {
        m_rows = rows;
        m_rowCount = rows ? count : 0;
    }
    void SetCurrentBar(int bar) { m_currentBar = bar; }
    void SelectTab(int tab);
    // The tab shown: the strip's selection (0 without a strip).
    int SelectedTab() const;

    // The value text and colour of a journal row in the details tab (an
    // empty text for codes that show none); false when the row clears the
    // security name (money moves).
    static bool DetailValue(const JournalRecord& row, char (&text)[100], COLORREF* colour);

    void DrawDetails(CDC& dc);
    void DrawPositions(CDC& dc, int valueFlag);

    int32_t m_currency = 0;
    HWND m_host = nullptr;
    int32_t m_userId = 0;
    RECT m_client{};
    CChartPane* m_chart = nullptr;
    const std::vector<SecuritySeries>* m_series = nullptr;
    int32_t m_rowCount = 0;
    const JournalRecord* m_rows = nullptr;
    int32_t m_currentBar = 0;
    CTabStripWnd* m_strip = nullptr;
    int32_t m_selectedWithoutStrip = 0;
};

} // namespace moxavel
