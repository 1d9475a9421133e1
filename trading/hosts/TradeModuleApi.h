#pragma once
// The interface between the trading client and its trading modules
// (module_*.dll in the program folder): the six C exports a module must
// have, the record it describes itself with, and the records of the
// callback through which it trades on the client's logged-in link. All
// records are packed and little-endian; texts are GBK and NUL-terminated.

#include <cstddef>
#include <cstdint>

#include "platform/base/WinTypes.h"

constexpr int kMaxTradeModules = 5;
constexpr int kMaxModulePages = 20;

#pragma pack(push, 1)
// What GetModuleInfo fills (1156 bytes).
struct TradeModuleInfo {
    int32_t type;        // 0 stock, 1 ETF, 2 futures, 3 fund tree; 6 a page of its own
    char tabName[20];    // page tab of a type-6 module
    char title[86];      // group item text in a tree
    int32_t pageCount;   // at most kMaxModulePages are used
    char pages[kMaxModulePages][41];
    uint8_t reserved[222];
};

// The result the client writes: status, the text on failure, then the
// type's result from offset 204.
struct ModuleResult {
    int32_t status;
    char message[200];
    uint8_t data[1]; // the type's result; its size is the caller's
};
constexpr int kModuleResultHead = 204;

struct ModuleOrderRequest {        // 3102
    int16_t market;                // field 125
    char shareholder[12];          // 123 (its 13th byte would be the kind)
    uint8_t kind;                  // 130
    char code[7];                  // 140
    int32_t quantity;              // 144
    float price;                   // 145
    int32_t value133;              // 133
};

struct ModuleCancelRequest {       // 3103
    char market;                   // 125, one character
    char shareholder[12];          // 123
    char code[7];                  // 140
    char contract[13];             // 146
    char value100[1];              // 100, text from here
};
constexpr int kModuleCancelFixed = 33;

struct ModuleQuoteRequest {        // 3105
    int16_t market;
    char code[1];                  // text from here
};

struct ModuleFieldLine {
    int16_t field;
    uint8_t unused[2];
    char value[100];
};

struct ModuleGenericRequest {      // 3200
    int16_t function;
    uint8_t unused2[6];
    int16_t answerTag;
    uint8_t unused10[2];
    int16_t answerSubTag;
    uint8_t unused14[2];
    uint16_t lineCount;            // only the first kMaxModuleLines are used
    ModuleFieldLine lines[1];
};
constexpr int kModuleGenericHead = 18;
constexpr int kMaxModuleLines = 50;

struct ModuleFundsEntry {          // 3104, from offset 206
    uint8_t currency;              // 132
    double available;              // 300
    double balance;                // 301
};

struct ModuleQuoteResult {         // 3105, from offset 204
    char code[7];
    char name[9];
    float close;                   // 946 at 220
    float open;                    // 945 at 224
    uint8_t unused228[8];
    float last;                    // 949 at 236
    float value948;                // 948 at 240
    float bid[5];                  // 910+i at 244
    int32_t bidVolume[5];          // 900+i at 264
    float ask[5];                  // 930+i at 284
    int32_t askVolume[5];          // 920+i at 304
};
#pragma pack(pop)

static_assert(sizeof(TradeModuleInfo) == 1156);
static_assert(offsetof(TradeModuleInfo, tabName) == 4 && offsetof(TradeModuleInfo, title) == 24);
static_assert(offsetof(TradeModuleInfo, pageCount) == 110 && offsetof(TradeModuleInfo, pages) == 114);
static_assert(offsetof(ModuleResult, message) == 4 && offsetof(ModuleResult, data) == kModuleResultHead);
static_assert(sizeof(ModuleOrderRequest) == 34);
static_assert(offsetof(ModuleOrderRequest, kind) == 14 && offsetof(ModuleOrderRequest, code) == 15);
static_assert(offsetof(ModuleOrderRequest, quantity) == 22 && offsetof(ModuleOrderRequest, price) == 26);
static_assert(offsetof(ModuleOrderRequest, value133) == 30);
static_assert(offsetof(ModuleCancelRequest, shareholder) == 1 && offsetof(ModuleCancelRequest, code) == 13);
static_assert(offsetof(ModuleCancelRequest, contract) == 20 && offsetof(ModuleCancelRequest, value100) == 33);
static_assert(offsetof(ModuleQuoteRequest, code) == 2);
static_assert(sizeof(ModuleFieldLine) == 104);
static_assert(offsetof(ModuleGenericRequest, answerTag) == 8 && offsetof(ModuleGenericRequest, answerSubTag) == 12);
static_assert(offsetof(ModuleGenericRequest, lineCount) == 16 && offsetof(ModuleGenericRequest, lines) == 18);
static_assert(sizeof(ModuleFundsEntry) == 17);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, name) == 211);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, close) == 220);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, last) == 236);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, bid) == 244);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, bidVolume) == 264);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, ask) == 284);
static_assert(kModuleResultHead + offsetof(ModuleQuoteResult, askVolume) == 304);
static_assert(kModuleResultHead + sizeof(ModuleQuoteResult) == 324);

// The largest raw answer of a generic request, and its result's size.
constexpr int kModuleMaxAnswer = 65468;
constexpr int kModuleGenericResultSize = 208 + kModuleMaxAnswer;

extern "C" {
// type, request, (ignored), result, (ignored), (ignored), out: 1 when type
// is one the client serves (3101-3105, 3200), else 0 with result untouched.
using ModuleCallbackFn = int (*)(int type, void* request, int reserved3, ModuleResult* result, int reserved5,
                                 int reserved6, void** out);

using GetModuleInfoFn = int (*)(TradeModuleInfo* info);
using RegisterCallBackFn = int (*)(ModuleCallbackFn callback);
using InitModuleFn = int (*)(const char* programFolder, const char* userFolder, int zero);
using ShowModuleFn = int (*)(HWND parent, int page, int zero);
using ArrangeWndFn = int (*)(int page, int cx, int cy);
using ExitModuleFn = int (*)();
}

// The export names in the order they are resolved.
constexpr const char* kTradeModuleExports[6] = {"GetModuleInfo", "RegisterCallBack", "InitModule",
                                                "ShowModule",    "ArrangeWnd",       "ExitModule"};
