#pragma once
// One fundamentals sub-function in the fundamentals view: a 28-pixel title
// band over a list whose columns are the sub-function's. SINGLE lists the
// report periods of one security, MULTI many securities at the periods of
// its formulas: those of a category chosen on a bar along the bottom, or
// the fixed group of its DomainGP text.

#include "terminal/lists/fundamentals/FinDataHost.h"

#include "terminal/shell/app/AppGlobals.h"

#include "platform/base/Route.h"
#include "platform/wnd/WndWidget.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CListCtrlEx;
class CSwitchBar;
struct StockRecord;

// What the fundamentals windows need of the shell. The program provides it;
// without it they follow the chart screens' security and set no tool bar.
class FundamentalsHost : public plat::Routed<FundamentalsHost> {
public:
    // The terminal's current security, as the fundamentals view follows it.
    virtual SecurityRef CurrentSecurity() = 0;
    // Keeps a security chosen for the fundamentals view as its own.
    virtual void KeepSecurity(const SecurityRef& security) = 0;
    // The main window (tool-bar set 5137).
    virtual HWND MainWindow() = 0;

protected:
    ~FundamentalsHost() = default;
};
SecurityRef JbfxCurrentSecurity();

class CJbfxGnWnd : public plat::WndWidget {
public:
    static constexpr int kTitleBand = 28;
    static constexpr int kBarHeight = 17;
    static constexpr int kListId = 1808;
    static constexpr int kBarId = 194;
    static constexpr int kMaxStocks = 6000;
    static constexpr UINT kFavouritesCommand = 32859;

    // The window keeps its own copy of the record.
    explicit CJbfxGnWnd(const GnRecord& record, QWidget* parent = nullptr);
    ~CJbfxGnWnd() override;

    // Makes the bar and the list and fills them.
    bool Create(const CRect& rect, int id);
    void SetSecurity(int market, const char* code);
    // Binds and refills when the security is another one.
    void ShowSecurity(int market, const char* code);
    // A category command (of the bar or its menus); false for another one.
    bool ChooseCategory(int command);
    void Fill();

    const GnRecord& Record() const { return m_record; }
    StockRecord* Stock() const { return m_stock; }
    CListCtrlEx* List() const { return m_list; }
    CSwitchBar* Bar() const { return m_bar; }
    const std::string& ListTitle() const { return m_listTitle; }
    const std::vector<int16_t>& Stocks() const { return m_stocks; }
    // The title band's text (display bytes).
    std::string BandText() const;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(CDC* dc) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void CreateBar();
    void CreateList();
    void ReadFixedGroup();
    void FillSingle();
    void FillMulti();
    void Relayout();
    bool IsMulti() const { return m_record.type == kGnTypeMulti; }

    GnRecord m_record;
    StockRecord* m_stock = nullptr;
    CListCtrlEx* m_list = nullptr;
    CSwitchBar* m_bar = nullptr;
    std::string m_listTitle; // GBK
    std::vector<int16_t> m_stocks;
};
