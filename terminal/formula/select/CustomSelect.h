#pragma once
// Custom screening's core: the table of the 50 figures a condition may
// compare (fundamentals of the security table, current quote figures and
// five indicator values), the value of each for one security, and the
// evaluation of a list of up to 50 conditions. The day bars the indicator
// figures need are loaded once per security.

#include "terminal/formula/select/SelectFiles.h"

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include <vector>

class CalcInterface;
class CSelectData;

struct CustomField {
    const char* name; // GBK
    int16_t id;
    int tab;          // 0 fundamentals, 1 quote, 2 others
    int valueType;    // 0 float, 1 integer
    const char* unit; // GBK, "" none
};
// The 50 rows in table order.
const CustomField* CustomFieldTable();
constexpr int kCustomFieldCount = 50;
const CustomField* FindCustomField(int id);
// The tab titles (GBK).
const char* CustomTabTitle(int tab);
// The comparison names and signs: 0 greater, 1 equal, 2 less.
const char* CustomCompareName(int compare);
const char* CustomCompareSign(int compare);
// The display text of a condition, cut to 49 bytes.
std::string CustomConditionText(const CustomField& field, int compare, float floatValue, int32_t intValue);

class CCustomSelectCore {
public:
    static constexpr int kMaxConditions = 50;

    CCustomSelectCore(CalcInterface* calc, CSelectData* data);
    ~CCustomSelectCore();
    CCustomSelectCore(const CCustomSelectCore&) = delete;
    CCustomSelectCore& operator=(const CCustomSelectCore&) = delete;

    std::vector<CustomConditionRecord> conditions;
    int combination = 0; // 0 AND, else OR
    int exact = 0;
    int barCount = 280;  // day bars for the indicator figures

    // The value of a field for the security; false when the field is false
    // for it (an index for some figures, no price, no data, a zero divisor,
    // an unknown field).
    bool FieldValue(int field, const StockRecord* record, const QuoteSnapshot* quote, double* out);
    bool ConditionTrue(const CustomConditionRecord& c, const StockRecord* record, const QuoteSnapshot* quote);
    // A security with its current quote (none: null) against the list.
    bool Evaluate(const StockRecord* record);
    // Forgets the security whose day bars are loaded (a new run).
    void BeginSecurity() { m_loadedFor = nullptr; m_bars = 0; }
    int Loads() const { return m_loads; }

private:
    bool IndicatorValue(const char* name, int line, const StockRecord* record, double* out);
    CalcInterface* m_calc;
    CSelectData* m_data;
    const StockRecord* m_loadedFor = nullptr;
    int m_bars = 0;
    int m_loads = 0;
    std::vector<float*> m_lines;
};
