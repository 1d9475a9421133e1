#pragma once
// The hot-sector report: the sectors of a sector kind ranked by their
// members' change, volume, amount, turnover, valuation and breadth, today
// from the quotes or over an interval from the local day files.

#include "terminal/analysis/reports/ReportGrid.h"
#include "terminal/market/bars/KLineBar.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#pragma pack(push, 1)
struct RmSectorEntry {
    char name[10]; // cut to 9 bytes
    int16_t id;
};
struct RmSectorRecord {
    float v[10];
};
#pragma pack(pop)
static_assert(sizeof(RmSectorEntry) == 12);
static_assert(sizeof(RmSectorRecord) == 40);

struct RmInterval {
    double volume = 0;
    double amount = 0;
    double change = 0;
};

class CRmReport : public CReportUnit {
public:
    static constexpr int kColumns = 10;

    explicit CRmReport(const UnitCreateInfo* info);
    ~CRmReport() override;

    const char* MenuName() const override { return "<RM_REPORT>"; }
    UINT MenuDefault() const override { return 33079; }
    void BuildTabs(int tabSet) override;
    void SetCategory(int block, int kind) override; // the base's
    void Reset() override { BuildSectorList(); }
    void RefreshTitle() override;
    void Calculate() override;
    double GetSortValue(int16_t row) const override;

    void SetSectorKind(int kind);
    void BuildSectorList();
    // Dates (yyyymmdd); a start on the data date or later gives today mode.
    void SetInterval(int32_t start, int32_t end);
    // The block of the selected row as the quote list takes it (message
    // 9001: -2 favourites, -1 condition results, else the block id); false
    // without a row.
    bool CurrentSectorBlock(int* block) const;
    RmInterval GetSecurityInterval(int16_t number, bool firstCall);

    int SectorKind() const { return m_kind; }
    bool TodayMode() const;
    int32_t StartDate() const { return m_start; }
    int32_t EndDate() const { return m_end; }
    const std::vector<RmSectorEntry>& Entries() const { return m_entries; }
    const RmSectorRecord* Record(int index) const;
    static const char* KindName(int kind);
    // Members of a sector id (security numbers).
    static int SectorMembers(int id, int16_t* out);

protected:
    int DisplayColumns() const override { return kColumns; }
    std::string ColumnName(int dataColumn) const override;
    int ColumnFactor(int dataColumn) const override;
    void TitlePieces(std::vector<ReportTitlePiece>& out) const override;
    void CellText(int16_t row, int dataColumn, ReportCell* cell) const override;
    int CharWidthExtra() const override { return 0; }
    bool NewColumnAscendingFirst() const override { return false; }
    bool ReverseFirstColumn() const override { return true; }
    int NameColumn() const override { return 0; }
    bool RowIdColumnZero() const override { return false; }
    std::string RowName(int16_t row) const override;
    bool RowIsSecurity() const override { return false; }

private:
    void AddEntry(const std::string& name, int id);

    int m_kind = 0;
    int32_t m_start = 0, m_end = 0;
    std::vector<RmSectorEntry> m_entries;
    std::vector<RmSectorRecord> m_records;
    std::vector<KLineBar> m_indexDays;
    std::unordered_map<int16_t, RmInterval> m_cache;
    std::vector<KLineBar> m_bars;
};
