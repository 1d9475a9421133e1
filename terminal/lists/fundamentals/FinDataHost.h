#pragma once
// The fundamentals data host: the report periods the tables list, the
// function configuration of the program folder (CwCfg\maingn.dat and the
// gncfg<n>.dat files it names), and the figures of the fundamentals library
// Fisdat, one field of one structure for one security and period as text,
// with the last record kept so that the cells of one row cost one call.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct FisdatModule;

#pragma pack(push, 1)
struct ReportPeriod {
    int32_t period; // yyyymm
    char text[20];  // "%04d%02d %s" with the period name
};
#pragma pack(pop)
static_assert(sizeof(ReportPeriod) == 24);

struct MainGnEntry {
    char name[28] = {};
    char desc[98] = {};
    int32_t switchColor = 0;
    int16_t index = 0; // the n of gncfg<n>.dat
};

// One column of a sub-function's table. Texts are GBK, cut on whole
// characters to their widths.
struct GnColumn {
    char title[100] = {};
    char name[30] = {};
    int16_t width = 0; // read, not used by the list
    int decimalDigits = 0;
    int align = 0;
    int headAlign = 0;
    int dataType = 1; // 0 text, 2 integer, other real
    int formatType = 0;
    int formatZero = 0;
    int formatInvalid = 1; // read, not used by the list
    int dataColorMode = 1;
    char outName[30] = {};
    char formula[200] = {};
};

enum GnType : uint8_t { kGnTypeOther = 0, kGnTypeSingle = 1, kGnTypeMulti = 2 };
enum GnDomain : uint8_t { kGnDomainOther = 0, kGnDomainAllGp = 1, kGnDomainAllJj = 2, kGnDomainFixed = 3 };

// The nine list options in file order: LIST_AUTOARRANGE, LIST_COLUMNHEADER,
// LIST_SORTCOLUMN, LIST_HEADERONTOP, LIST_HASLISTGRID, LIST_CHANGEMODE,
// LIST_SAVEOUT, LIST_CANFILTER, LIST_SUMMARY.
constexpr int kGnListOptions = 9;

// One sub-function: one table. A plain value: the function windows keep
// their own copy, so reading the files again never pulls one from under
// a window.
struct GnRecord {
    char name[28] = {};
    char desc[98] = {};
    int32_t switchColor = 0;
    uint8_t indent = 0;
    uint8_t type = kGnTypeOther;
    uint8_t assisGraph = 0;
    uint8_t domainType = kGnDomainOther;
    std::string domainGP; // read only for FIXED
    int columnCount = 0;  // 0..50
    std::vector<GnColumn> columns;
    uint8_t listOptions[kGnListOptions] = {1, 1, 1, 1, 1, 0, 0, 0, 0};
};

// The parsed configuration: up to 20 main functions, each with up to 50
// sub-functions.
struct FinFunctionConfig {
    std::vector<MainGnEntry> mains;
    std::vector<std::vector<GnRecord>> subs; // one list per main function
    // The record of (main, sub); null when there is none.
    const GnRecord* Find(int main, int sub) const;
};
FinFunctionConfig& FinConfig();

// One field of a library structure, as the catalogue gives it.
struct FinFieldInfo {
    char type = 0; // 'c' text, 'f' real, 'i' integer
    int size = 0;
    int offset = 0;
    std::string name;
    int32_t extra = 0;
};
struct FinStructInfo {
    int16_t id = 0;
    int32_t extra = 0;
    int fieldCount = 0;
    std::vector<FinFieldInfo> fields;
};

// Figures of the structure of a field reference: the text before the
// first '.', the field name and the period keyword's yyyymm (0 without one).
struct FieldRef {
    std::string structText;
    std::string fieldName;
    int period = 0;
};

class CFinDataHost {
public:
    static constexpr int kMaxPeriods = 20;
    static constexpr int kRecordSize = 32768;
    static constexpr int kMaxMainFunctions = 20;
    static constexpr int kMaxSubFunctions = 50;
    static constexpr int kMaxColumns = 50;

    CFinDataHost();
    ~CFinDataHost();
    CFinDataHost(const CFinDataHost&) = delete;
    CFinDataHost& operator=(const CFinDataHost&) = delete;

    // Builds the report periods from the held trading date, binds the
    // exports of the loaded library and starts it; 1 when all of it worked.
    int Init(const FisdatModule& library);
    // Frees the configuration, stops the library (when bound) and lets go
    // of the buffer and the catalogue.
    void Uninit();
    bool Bound() const { return m_bound; }

    // At most 20 periods, newest first, from a date yyyymmdd.
    void BuildReportPeriods(int date);
    int PeriodCount() const { return m_periodCount; }
    const ReportPeriod* Periods() const { return m_periods; }

    // Reads the function files of the program folder again.
    void LoadFunctionConfig();
    // Reads them from another folder (Windows form, trailing '\').
    void LoadFunctionConfigFrom(const std::string& programFolder);

    static FieldRef ParseFieldRef(const char* formula);
    static int ParseFieldRef(const char* formula, std::string* structText, std::string* fieldName, int* period);

    // 1 with the value as text; 0 (and an empty text) when the structure or
    // field is unknown, the library has no record or the field does not
    // lie inside the record.
    int GetFieldText(const char* structText, const char* fieldName, int market, const char* code, int period,
                     char* out, int outLength);

    const std::vector<FinStructInfo>& Catalogue();

private:
    void LoadCatalogue();
    const FinStructInfo* FindStruct(int16_t id) const;

    ReportPeriod m_periods[kMaxPeriods] = {};
    int m_periodCount = 0;
    std::vector<char> m_record;
    bool m_bound = false;
    bool m_catalogueLoaded = false;
    std::vector<FinStructInfo> m_catalogue;
    // The library's exports while bound.
    void* m_init = nullptr;
    void* m_getData = nullptr;
    void* m_uninit = nullptr;
    void* m_structCount = nullptr;
    void* m_structInfo = nullptr;
    void* m_fieldInfo = nullptr;
    // The key of the record in the buffer, and whether the library had it.
    bool m_haveKey = false;
    bool m_keyHit = false;
    int m_keyMarket = 0;
    std::string m_keyCode;
    int m_keyPeriod = 0;
    std::string m_keyStruct;
};

// The period of a keyword ("THIS1".."THIS4", "LAST1".., "LASTLAST1"..) in
// year Y; 0 for anything else.
int FinPeriodOfKeyword(const char* keyword, int year);
// The name of a report month: 3 "一季", 6 "中报", 9 "三季", other "年报".
const char* FinPeriodName(int month);
// The date the periods and keywords go by: the trading date held, or today.
int FinHeldTradingDate();

// The terminal's one host: null while the fundamentals are not running.
CFinDataHost* FinDataHost();
void SetFinDataHost(CFinDataHost* host);
