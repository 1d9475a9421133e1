#pragma once
// The data callback the terminal hands to the formula engine and to the
// other outside components, and the conversion of the terminal's records
// into the byte layouts they read.

#include "outside/qalcen/CalcRecords.h"

#include <cstdint>

class CStockDataStore;
struct StockRecord;

// The security table the callback answers from; null: every security is
// unknown.
void SetPluginDataStore(CStockDataStore* store);

// Request types 0..11 bars by period (35-byte records), 104 quote record.
// -1 for an unknown security; a count of -1 or a null buffer asks for the
// number of records.
int32_t PluginDataCallback(const char* code, int16_t market, int16_t type, void* out, int16_t count,
    tag_NTime start, tag_NTime end, uint8_t flag, uint32_t value);

// The bar part of the callback (types 0..11) for one security.
int32_t PluginBarRequest(const StockRecord* record, int type, void* out, int16_t count, tag_NTime start,
    tag_NTime end, uint8_t flag, uint32_t value);

constexpr int kQuoteRecordSize = 103;      // not an index
constexpr int kIndexQuoteRecordSize = 83;  // an index
constexpr int kTickRecordSize = 21;

// kind 0..11: count KLineBar to CalcBarRecord; 100: count 16-byte ticks to
// 21-byte tick records dated packedDate (yyyymmdd); 104: one QuoteSnapshot
// to a quote record. 0 for a count below 1 or a null pointer; kinds above
// 105 do nothing and give 1.
int ConvertDataForPlugin(const char* code, int market, int kind, const void* source, void* out, int16_t count,
    int32_t packedDate);
