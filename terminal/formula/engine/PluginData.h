#pragma once
// The data callback the terminal hands to the formula engine and to the
// other outside components, and the conversion of the terminal's records
// into the byte layouts they read.

#include "outside/qalcen/CalcRecords.h"

#include "platform/base/WinTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CStockDataStore;
struct StockRecord;

// The security table the callbacks answer from; null (the default): the
// terminal's one table, when there is one.
void SetPluginDataStore(CStockDataStore* store);

// What the callbacks need of the layers above the core; each is optional.
struct PluginHostHooks {
    // Sends the brief-quote request for count 7-byte keys (market byte, six
    // code characters) with the request context already set; true when sent.
    std::function<bool(const uint8_t* keys, int count)> sendBriefQuotes;
    // The identification text the user-verification request carries.
    std::function<std::string()> identText;
    // Display names of regions (class 1), industries (2) and concept blocks
    // (4), owned by the lists that show them; null or empty: a stand-in.
    std::function<std::string(int blockClass, int index)> blockName;

    // The command callback's main frame; null: the callback does nothing.
    HWND mainFrame = nullptr;
    // The main frame is in the independent-trading or full-screen trading state.
    std::function<bool()> tradingLocked;
    // The main frame's request list (type 14): fixed storage, so the address
    // a posted message carries stays valid when the next request refills it.
    std::array<int16_t, 16384> requestList{};
    int requestCount = 0;
    // The pending command text (type 15).
    std::string pendingCommand;
};
PluginHostHooks& PluginHooks();

// The plug-in callback's answer sizes and layouts.
constexpr int kQuoteRecordSize = 103;      // not an index
constexpr int kIndexQuoteRecordSize = 83;  // an index
constexpr int kTickRecordSize = 21;
constexpr int kFactsRecordSize = 201;
constexpr int kListEntrySize = 15;         // market, code (6), name (8)
constexpr int kBlockListHead = 2201;       // count, 100 names, 100 member counts
constexpr int kBlockListMaxBlocks = 100;
constexpr int kExdayRecordSize = 32;
constexpr int kStatusRecordSize = 96;
constexpr int kMaxBriefKeys = 119;

// Messages the command callback posts and sends to the main frame.
constexpr UINT kMsgPluginRequest = 6434;
constexpr UINT kMsgPluginCommand = 6400;

// The data callback. Types 0..11 bars (35-byte records), 20 ex-day records,
// 103 share capital, 104 quote, 105 security facts, 106 security list,
// 107..112 block lists, 120 brief-quote request, 121 limit prices, 122
// status, 130 elapsed trading minutes. -1 for an unknown security; a count
// of -1 asks for the size or number of items. value is pointer-sized: type
// 103 passes its date list in it.
int32_t PluginDataCallback(const char* code, int16_t market, int16_t type, void* out, int16_t count,
    tag_NTime start, tag_NTime end, uint8_t flag, uintptr_t value);

// The bar part of the callback (types 0..11) for one security.
int32_t PluginBarRequest(const StockRecord* record, int type, void* out, int16_t count, tag_NTime start,
    tag_NTime end, uint8_t flag, uintptr_t value);

// The command callback of the outside components; always 1.
int32_t OnPluginRequest(const char* code, int16_t market, const void* data, int32_t length, int16_t type,
    int16_t reserved, uint32_t value);

// Name (at most 17 bytes with its terminator; the code for an unknown
// security), last price and previous close; any output may be null. 1.
int32_t GetStockQuoteForModule(const char* code, int16_t market, char* name, float* last, float* prevClose);

// The 35-byte record's date for a period, seen from the callback's "now":
// yyyymmdd of a given time (years below 1990 raised to 1990, month and day
// brought into range), or none.
int32_t PluginPackedDate(const tag_NTime& t, int32_t none);

// kind 0..11: count KLineBar to CalcBarRecord; 100: count 16-byte ticks to
// 21-byte tick records dated packedDate (yyyymmdd); 104: one QuoteSnapshot
// to a quote record; 105: one StockRecord to a security-facts record. 0 for
// a count below 1 or a null pointer; kinds above 105 do nothing and give 1.
int ConvertDataForPlugin(const char* code, int market, int kind, const void* source, void* out, int16_t count,
    int32_t packedDate);
