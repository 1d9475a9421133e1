/* The interface between the terminal and its selection plug-ins: the ".so"
 * libraries in the folder "plugin" of the program folder, each deciding for
 * one security at a time whether it is selected. Plain C, so that a plug-in
 * can be written in C or C++; every export uses the C calling convention.
 *
 *   GetCopyRightInfo      (PluginInfoRecord*)      fills the description
 *   RegisterDataInterface (PluginDataCallbackProc) once before every run
 *   InputInfoThenCalc1    (...)                    per security, all local bars
 *   InputInfoThenCalc2    (...)                    per security, a date range
 *
 * A library without GetCopyRightInfo is not a selection plug-in; one
 * without any of the other three is refused when it is run. Texts are GBK.
 */
#ifndef QOR_SELECT_PLUGIN_API_H
#define QOR_SELECT_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "outside/qalcen/CalcRecords.h"
#include "terminal/market/StockRecord.h"
extern "C" {
#else
#pragma pack(push, 1)
/* A time given to the data callback; all zero: no time. */
typedef struct tag_NTime {
    int16_t year;
    uint8_t month; /* 1 to 12 */
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved; /* not read */
} tag_NTime;

/* One security as the terminal keeps it (250 bytes). */
typedef struct StockRecord {
    char code[9]; /* six characters and NUL; extended markets up to eight */
    uint8_t priceDecimals;
    int16_t position;
    float lotSize;
    float amountMultiplier;
    float tradableShares; /* units of 10,000 shares */
    char name[17];
    uint8_t mark;
    uint32_t serverValue;
    float supplementPrices[5];
    int16_t supplementValue;
    float furtherPrices[3];
    int16_t region;
    int16_t industry;
    int32_t financeDate;
    int32_t listingDate;
    float finance[29]; /* ZGB GJG FQRFRG FRG BG HG ZGG ZZC LDZC GDZC WXZC CQTZ LDFZ CQFZ ZBGJJ JZC
                          ZYSY ZYLY QTLY YYLY TZSY BTSY YYWSZ SNSYTZ LYZE SHLY JLY WFPLY TZMGJZ */
    float reportMonths;
    uint8_t reserved212[8];
    int32_t listValue6;
    float listValue5;
    int16_t baseVersion;
    int16_t capitalVersion;
    float storedClose;
    uint8_t market; /* 0 Shenzhen, 1 Shanghai, 2 to 63 extended markets */
    uint8_t category;
    uint8_t extDecimals;
    int16_t timeIndex;
    char spell[9];
} StockRecord;
#pragma pack(pop)
#endif

#pragma pack(push, 1)
/* One integer parameter of a plug-in. */
typedef struct PluginParamInfo {
    char name[14]; /* NUL-terminated */
    int32_t minimum;
    int32_t maximum;
    int32_t defaultValue;
    uint8_t unused[4];
} PluginParamInfo;

/* What GetCopyRightInfo fills in. */
typedef struct PluginInfoRecord {
    char name[80];     /* plug-in name */
    char designer[30];
    char target[130];  /* what the plug-in selects */
    char notes[300];
    int16_t paramCount; /* 0 to 4 */
    PluginParamInfo params[4];
} PluginInfoRecord;
#pragma pack(pop)

/* The terminal's data callback: security code, market, request type (0 to
 * 11 bars of that engine period as 35-byte records, and the further types
 * of the function modules), output buffer, count, start and end time, a
 * flag (1: bars adjusted forward for capital changes) and a value. The
 * number of records written; -1 for a security the terminal does not know. */
typedef int32_t (*PluginDataCallbackProc)(const char* code, int16_t market, int16_t type, void* out, int16_t count,
                                          tag_NTime start, tag_NTime end, uint8_t flag, uintptr_t value);

/* The exports. The result of the first two is not read; the calculations
 * answer non-zero to select the security. params points at four values,
 * those beyond the plug-in's parameter count 0; period is the engine
 * period code (4 day lines). */
typedef int32_t (*GetCopyRightInfoProc)(PluginInfoRecord* info);
typedef int32_t (*RegisterDataInterfaceProc)(PluginDataCallbackProc callback);
typedef int32_t (*InputInfoThenCalc1Proc)(StockRecord* stock, int16_t market, int32_t* params, int16_t period,
                                          int32_t barCount, uint8_t exactRights, int32_t reserved);
typedef int32_t (*InputInfoThenCalc2Proc)(StockRecord* stock, int16_t market, int32_t* params, int16_t period,
                                          tag_NTime start, tag_NTime end, uint8_t exactRights, int32_t reserved);

#ifdef __cplusplus
}
#define QOR_PLUGIN_ASSERT(e) static_assert(e, #e)
#else
#define QOR_PLUGIN_ASSERT(e) _Static_assert(e, #e)
#endif

QOR_PLUGIN_ASSERT(sizeof(tag_NTime) == 8);
QOR_PLUGIN_ASSERT(sizeof(StockRecord) == 250);
QOR_PLUGIN_ASSERT(offsetof(StockRecord, name) == 24);
QOR_PLUGIN_ASSERT(offsetof(StockRecord, finance) == 92);
QOR_PLUGIN_ASSERT(offsetof(StockRecord, reportMonths) == 208);
QOR_PLUGIN_ASSERT(offsetof(StockRecord, storedClose) == 232);
QOR_PLUGIN_ASSERT(offsetof(StockRecord, market) == 236);
QOR_PLUGIN_ASSERT(offsetof(StockRecord, spell) == 241);
QOR_PLUGIN_ASSERT(sizeof(PluginParamInfo) == 30);
QOR_PLUGIN_ASSERT(offsetof(PluginParamInfo, minimum) == 14);
QOR_PLUGIN_ASSERT(offsetof(PluginParamInfo, maximum) == 18);
QOR_PLUGIN_ASSERT(offsetof(PluginParamInfo, defaultValue) == 22);
QOR_PLUGIN_ASSERT(sizeof(PluginInfoRecord) == 662);
QOR_PLUGIN_ASSERT(offsetof(PluginInfoRecord, designer) == 80);
QOR_PLUGIN_ASSERT(offsetof(PluginInfoRecord, target) == 110);
QOR_PLUGIN_ASSERT(offsetof(PluginInfoRecord, notes) == 240);
QOR_PLUGIN_ASSERT(offsetof(PluginInfoRecord, paramCount) == 540);
QOR_PLUGIN_ASSERT(offsetof(PluginInfoRecord, params) == 542);

#undef QOR_PLUGIN_ASSERT

#endif
