#pragma once
// The strength analysis report: each security's change over the last day,
// five configurable day counts and a year, against a benchmark security,
// beside the last day's prices and amount.

#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/market/bars/KLineBar.h"

#include <array>
#include <memory>
#include <vector>

struct QrRecord {
    float v[12];
};
static_assert(sizeof(QrRecord) == 48);

class CQrReport : public CReportUnit {
public:
    static constexpr int kColumns = 14;

    explicit CQrReport(const UnitCreateInfo* info);

    const char* MenuName() const override { return "<QR_REPORT>"; }
    void SetCategory(int block, int kind) override;
    void Reset() override { Recalculate(); }
    void Calculate() override;
    double GetSortValue(int16_t row) const override;

    void Recalculate();
    void SetBenchmark(int16_t number);
    void SetBenchmarkFromRow();
    void ApplyBenchmark();
    // The figures of one security from its day file.
    QrRecord CalcSecurity(int16_t number, std::vector<KLineBar>& bars) const;

    int16_t Benchmark() const { return m_benchmark; }
    const QrRecord& BenchmarkRecord() const { return m_benchRecord; }
    const QrRecord* Record(int number) const;

protected:
    int DisplayColumns() const override { return kColumns; }
    std::string ColumnName(int dataColumn) const override;
    int ColumnFactor(int dataColumn) const override;
    void TitlePieces(std::vector<ReportTitlePiece>& out) const override;
    void CellText(int16_t row, int dataColumn, ReportCell* cell) const override;
    int ExtraBandRows() const override { return 1; }
    void PaintExtraBand(CDC* dc, int top) override;
    void ExportExtraBand() override;
    int TitleBandHeight(int h) const override { return 3 * h + 22; }

private:
    void RecordCell(const QrRecord& rec, const StockRecord* r, int dataColumn, ReportCell* out) const;

    int16_t m_benchmark = -1, m_previous = -1;
    QrRecord m_benchRecord{};
    std::array<int, 5> m_days{};
    std::unique_ptr<QrRecord[]> m_store;
};
