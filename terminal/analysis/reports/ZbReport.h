#pragma once
// The historical quote report: each security's quote of one past trading day
// from the local day files, with up to four indicators of the formula engine
// evaluated on that day.

#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/market/bars/KLineBar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CalcInterface;

#pragma pack(push, 1)
struct IndicatorSlot {
    int32_t formula = 0; // number in the engine's indicator table
    int32_t period = 4;  // 4 = day
    int32_t params[6] = {};
};
#pragma pack(pop)
static_assert(sizeof(IndicatorSlot) == 32);

// The ranking indicators of the historical quote report: 1 to 4 in use and
// the one being edited; one program-wide set, shared with the view's
// commands.
struct RankIndicators {
    using Slot = IndicatorSlot;
    int count = 1;
    int editing = 0;
    Slot entries[4];
};
RankIndicators& ReportIndicators();

struct ZbRecord {
    float v[32];
};
static_assert(sizeof(ZbRecord) == 128);

class CZbReport : public CReportUnit {
public:
    static constexpr int kDayColumns = 10;
    static constexpr int kMaxIndicatorColumns = 24;

    explicit CZbReport(const UnitCreateInfo* info);
    ~CZbReport() override;

    const char* MenuName() const override { return "<ZB_REPORT>"; }
    void Reset() override { Rebuild(); }
    void Calculate() override;
    double GetSortValue(int16_t row) const override;

    void Rebuild();
    // 1 next, 2 previous trading day.
    void StepDay(int direction);
    // A date (yyyymmdd) to show; the message when it is no local day.
    void SetDay(int32_t date);

    int32_t Day() const { return m_day; }
    int IndicatorColumns() const { return static_cast<int>(m_indicatorNames.size()); }
    const ZbRecord* Record(int number) const;
    const std::vector<KLineBar>& IndexDays() const { return m_indexDays; }
    // The engine the report asks (the terminal's unless set).
    static CalcInterface*& EngineOverride();
    // Resets the indicator list to one indicator from the saved name.
    static void ResetIndicators(CalcInterface* engine);

protected:
    int DisplayColumns() const override { return kDayColumns + IndicatorColumns(); }
    std::string ColumnName(int dataColumn) const override;
    int ColumnFactor(int dataColumn) const override;
    void TitlePieces(std::vector<ReportTitlePiece>& out) const override;
    void CellText(int16_t row, int dataColumn, ReportCell* cell) const override;
    bool ForcedAscending() const override { return true; }

private:
    CalcInterface* Engine() const;
    void CalcIndicators(const StockRecord* r, const KLineBar* bars, int n, int u, float* out);

    int32_t m_day = 0;
    std::vector<std::string> m_indicatorNames; // "  " + line name
    std::vector<int> m_linesPerSlot;
    std::vector<KLineBar> m_indexDays;
    std::unique_ptr<ZbRecord[]> m_store;
};
