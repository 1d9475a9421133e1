#pragma once
// The list units of the custom layouts: the market radar's signals (type
// 15) and the server's warning events (type 22), newest at the bottom of
// the page, a row to select, the settings icon in the title.

#include "terminal/charts/side/SidePaging.h"
#include "terminal/view/units/Unit.h"

#include <string>
#include <vector>

class CWarnListUnit : public CUnit {
public:
    static constexpr int kHeaderHeight = 49;
    static constexpr int kRowHeight = 18;
    static constexpr int kRowPitch = 19;
    static constexpr unsigned kRepaintTimer = 21845;

    CWarnListUnit(const UnitCreateInfo& info, bool server);
    ~CWarnListUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnTimer(uint32_t id) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    // Takes the list again: first record, count, last row = count - 1.
    void Rebind();
    int Count() const { return m_count; }
    int RowsPerPage() const;
    void Paint();

    SidePaging paging;
    int selectedRow = -1; // on the page
    char selectedCode[8] = {};
    int selectedMarket = 255;
    int iconX = 0;
    // What the rows showed at the last paint (tests read them).
    std::vector<std::string> paintedRows;
    bool painted = false;

private:
    void Draw(CDC* dc);
    void Highlight(int y);
    void ShowSelected();
    const bool m_server;
    int m_count = 0;
};

class CRadarUnit : public CWarnListUnit {
public:
    explicit CRadarUnit(const UnitCreateInfo& info) : CWarnListUnit(info, false) {}
};

class CRmWarnUnit : public CWarnListUnit {
public:
    explicit CRmWarnUnit(const UnitCreateInfo& info) : CWarnListUnit(info, true) {}
};

// Puts both units into the unit factories (and takes them out with false).
void InstallWarnUnits(bool on = true);
