#pragma once
// The interval analysis report: the securities of a category ranked by what
// they did between two days (change, turnover, volume change, range), from
// the local day files.

#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/market/bars/KLineBar.h"

#include <cstdint>
#include <memory>
#include <vector>

#pragma pack(push, 1)
struct QjCell {
    double value;
    int32_t format;
    double second;
    int32_t secondFormat;
};
#pragma pack(pop)
static_assert(sizeof(QjCell) == 24);

class CQjReport : public CReportUnit {
public:
    static constexpr int kCells = 11;
    static constexpr int kColumns = 13;

    explicit CQjReport(const UnitCreateInfo* info);
    ~CQjReport() override;

    const char* MenuName() const override { return "<QJ_REPORT>"; }
    void Reset() override;
    void Calculate() override;
    double GetSortValue(int16_t row) const override;

    // 0..3; re-sorts without reading a file.
    void SetKind(int kind);
    // Dates (yyyymmdd): the start snaps to an index trading day.
    void SetInterval(int32_t start, int32_t end);

    int Kind() const { return m_kind; }
    int32_t StartDate() const { return m_start; }
    int32_t EndDate() const { return m_end; }
    const QjCell* Cells(int number) const;
    double MarketTotal(int market) const { return m_total[market == 0 ? 0 : 1]; }
    const std::vector<KLineBar>& IndexDays() const { return m_indexDays; }
    static const char* KindName(int kind);

protected:
    int DisplayColumns() const override { return kColumns; }
    int DataColumnAt(int display) const override;
    std::string ColumnName(int dataColumn) const override;
    int ColumnFactor(int dataColumn) const override;
    void TitlePieces(std::vector<ReportTitlePiece>& out) const override;
    void CellText(int16_t row, int dataColumn, ReportCell* cell) const override;
    int TitleBandHeight(int h) const override { return 2 * h + 16; }
    int RowHeight(int h) const override { return (h + 4) * 3 / 2; }
    int HeaderClickHeight(int h) const override { return h + 4; }
    int MinColumnWidth(int dataColumn) const override
    {
        return dataColumn == 6 || dataColumn == 7 ? 14 * digitWidth : 0;
    }

private:
    void CalcSecurity(int16_t number, const StockRecord* r, std::vector<KLineBar>& bars);
    double SumIndexAmount(const char* code, int market);
    void ReadIndexDays();

    int m_kind = 0;
    int32_t m_start = 0, m_end = 0;
    double m_total[2] = {kReportMark, kReportMark}; // Shenzhen, Shanghai
    std::vector<KLineBar> m_indexDays;
    std::unique_ptr<QjCell[]> m_cells;
};

// The first index day on or after date (the last when none, the first when
// it lies before all); date unchanged for an empty list.
int32_t SnapToIndexDay(const std::vector<KLineBar>& days, int32_t date);
// The bars that a read between two dates (at most n) gives, as a range of
// bars already read: the count, and the first in *begin.
int ReportBarsBetween(const KLineBar* all, int count, int n, int32_t from, int32_t to, int* begin);
// Reads the Shanghai composite's day list with today's bar.
std::vector<KLineBar> ReadReportIndexDays();
