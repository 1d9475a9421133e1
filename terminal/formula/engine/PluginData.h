#pragma once
// The data callback the terminal hands to the formula engine and to the
// other outside components, and the conversion of the terminal's records
// into the byte layouts they read.

#include "outside/qalcen/CalcRecords.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"
#include "terminal/market/RequestTag.h"

#include <cstdint>
#include <string>
#include <vector>

class CStockDataStore;
struct StockRecord;
struct KLineBar;

// The security table the callbacks answer from; null (the default): the
// terminal's one table, when there is one.
void SetPluginDataStore(CStockDataStore* store);

// What the data callback asks of the frame's link, provided by the frame.
// Without one brief quotes are not sent and the status record carries no
// identification.
class ModuleLink : public plat::Routed<ModuleLink> {
public:
    // Sends the brief-quote request for count 7-byte keys (market byte, six
    // code characters) with the given context; true when sent.
    virtual bool SendBriefQuotes(const QuoteRequest& req, const uint8_t* keys, int count) = 0;
    // The identification text the user-verification request carries.
    virtual std::string IdentText() = 0;

protected:
    ~ModuleLink() = default;
};

// The command callback's main frame, provided by the program with its
// frame. Without one the command callback does nothing.
class ModuleFrame : public plat::Routed<ModuleFrame> {
public:
    // The window the command callback posts and sends its messages to.
    virtual HWND MainWindow() = 0;
    // The main frame is in the independent-trading or full-screen trading state.
    virtual bool TradingLocked() = 0;
    // Keeps the security numbers of a request list (type 14, at most
    // kModuleListCapacity) in fixed storage until the next one, and gives the
    // address the posted 6434 carries: it stays valid when the next request
    // refills it.
    virtual const int16_t* KeepRequestList(std::vector<int16_t> numbers) = 0;
    // The kept list when address is the one KeepRequestList gave, at most
    // count numbers; none for any other address (a module's pointer is
    // never followed).
    virtual std::vector<int16_t> RequestList(const void* address, int count) = 0;
    // The command text (type 15), kept for the 6400 action that runs it.
    virtual void KeepCommand(std::string text) = 0;
    virtual std::string PendingCommand() = 0;

protected:
    ~ModuleFrame() = default;
};

constexpr int kModuleListCapacity = 16384;

// Display names of regions (class 1), industries (2) and concept blocks
// (4), owned by the lists that show them.
class BlockListNames : public plat::Routed<BlockListNames> {
public:
    virtual std::string Name(int blockClass, int index) = 0;

protected:
    ~BlockListNames() = default;
};
// The lists' name of a block; empty without them.
std::string ListBlockName(int blockClass, int index);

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

// What the bar conversion looks up of a security (its kind and whether it
// is an index), for runs of conversions of the same security: kinds 0..11
// as ConvertDataForPlugin converts them, without the look-ups.
struct PluginBarSecurity {
    int stockKind = 0;
    bool index = false;
};
PluginBarSecurity PluginBarSecurityOf(const char* code, int market);
void ConvertBarsForPlugin(const PluginBarSecurity& security, int kind, const KLineBar* source, CalcBarRecord* out,
    int count);
