#pragma once
// The capital-change store: the enciphered capital-change file
// hq_cache\gbbq (ex-rights records, splits and share-structure changes),
// the share-capital look-ups and the ex-rights adjustment of bars, plus the
// relation, profile and grade tables of the same folder. Tables load on
// first use; a missing or malformed file leaves its functions idle and is
// tried again on the next call. GUI thread only.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"

#include "shared/Blowfish.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#pragma pack(push, 1)
struct CapitalChangeRecord {
    uint8_t market;
    char code[7];
    int32_t date;      // values up to 9 mark an unused record
    uint8_t category;  // 1 ex-rights, 11 split, 2/3/5/7/8/9/10 share structure
    float value1;
    float value2;
    float value3;
    float value4;
};
struct ProfileEntry {
    uint8_t market;
    char code[7];
    uint8_t data[56];
};
struct GradeEntry {
    char code[7];
    uint8_t data1[8];
    int32_t date;
    uint8_t data2[33];
};
#pragma pack(pop)
static_assert(sizeof(CapitalChangeRecord) == 29);
static_assert(offsetof(CapitalChangeRecord, date) == 8);
static_assert(offsetof(CapitalChangeRecord, category) == 12);
static_assert(offsetof(CapitalChangeRecord, value1) == 13);
static_assert(offsetof(CapitalChangeRecord, value4) == 25);
static_assert(sizeof(ProfileEntry) == 64);
static_assert(sizeof(GradeEntry) == 52);
static_assert(offsetof(GradeEntry, date) == 15);

// Adjustment modes: 1 and 3 forward, 2 and 4 backward.
inline bool IsForwardAdjust(int mode) { return mode == 1 || mode == 3; }
inline bool IsBackwardAdjust(int mode) { return mode == 2 || mode == 4; }

class CBaseInfoStore : public IBaseInfoSource {
public:
    // userFolder: Windows form, trailing '\' (hq_cache\ lies below it).
    explicit CBaseInfoStore(std::string userFolder);

    int LoadCapitalChanges() override;
    int GetCapitalChanges(const StockRecord* record, CapitalChangeRecord* out, int n, int exRightsOnly);
    int GetTodayCapitalChanges(CapitalChangeRecord* out, int n);
    int GetCapitalSeries(const StockRecord* record, const int32_t* dates, float* tradable, float* total, int count,
                         float defTradable, float defTotal);
    int GetTradableSharesAtBars(const StockRecord* record, const KLineBar* bars, float* tradable, int count,
                                float defTradable);
    int GetCapitalAtDate(const StockRecord* record, int32_t date, float* tradable, float* total, float defTradable,
                         float defTotal);
    int GetRelatedStocks(const StockRecord* record, RelatedStockEntry* out, int maxEntries) override;
    int GetProfileTable(const ProfileEntry** out);
    int GetStockProfile(const StockRecord* record, ProfileEntry* out, int n);
    int GetGradeTable(const GradeEntry** out);
    int GetStockGrades(const char* code, GradeEntry* out, int n);

    void AdjustMinuteBars(const StockRecord* record, KLineBar* bars, int first, int last, int count, int mode,
                          int yearOffset);
    void AdjustDayBars(const StockRecord* record, KLineBar* bars, int first, int last, int count, int mode,
                       int period);

    // Empties a table; it loads again on next use.
    void ClearCapitalChanges()
    {
        m_records.clear();
        m_byCode.clear();
    }
    void ClearRelations() { m_relLoaded = false; m_groups.clear(); m_relations.clear(); }
    void ClearProfiles() { m_profLoaded = false; m_profiles.clear(); }
    void ClearGrades() { m_gradeLoaded = false; m_grades.clear(); }

    const std::vector<CapitalChangeRecord>& Records() const { return m_records; }

private:
    std::vector<const CapitalChangeRecord*> RecordsOf(const StockRecord* record);
    std::vector<const CapitalChangeRecord*> AdjustRecordsOf(const StockRecord* record, int mode);
    bool LoadRelations();
    bool LoadProfiles();
    bool LoadGrades();

    std::string m_userFolder;
    CBlowfish m_boxes; // initial boxes, keyed per load
    std::vector<CapitalChangeRecord> m_records;
    // The records of each security (market and code packed), so that a
    // whole-market pass does not scan every record per security.
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_byCode;
    bool m_relLoaded = false;
    std::vector<int16_t> m_groups;
    std::vector<RelatedStockEntry> m_relations;
    bool m_profLoaded = false;
    std::vector<ProfileEntry> m_profiles;
    bool m_gradeLoaded = false;
    std::vector<GradeEntry> m_grades;
};

// The capital-change stores of the user folder: provided as the
// BaseInfoSources, LoadStockTables opens a CBaseInfoStore.
BaseInfoSources& BaseInfoFiles();
// The store's CBaseInfoStore, or null.
CBaseInfoStore* GetBaseInfoStore(CStockDataStore* store);
// Price change of one capital-change record (exposed for the adjustment).
float AdjustPrice(float price, const CapitalChangeRecord& r, bool forward);
