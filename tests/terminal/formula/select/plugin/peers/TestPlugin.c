/* A selection plug-in for the plug-in dialog's tests, written against the
 * public C header. It selects a security when, among its last N bars (first
 * parameter), at least M closed above the close before (second parameter).
 * Every call is appended to the file named by QOR_TEST_PLUGIN_LOG, one line
 * each. Built several times: PLUGIN_TAG names it; PLUGIN_NO_INFO,
 * PLUGIN_NO_REGISTER, PLUGIN_NO_CALC1 and PLUGIN_NO_CALC2 leave out an
 * export; PLUGIN_WILD describes itself with unterminated texts, nine
 * parameters and a first parameter whose minimum lies above its maximum.
 * After answering it scribbles over the record and the values it was given,
 * which must not reach the next security. */
#include "terminal/formula/select/plugin/SelectPluginApi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_EXPORT __attribute__((visibility("default")))

static PluginDataCallbackProc g_callback;

static void PluginLog(const char* line)
{
    const char* path = getenv("QOR_TEST_PLUGIN_LOG");
    FILE* f;
    if (!path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s:%s\n", PLUGIN_TAG, line);
    fclose(f);
}

__attribute__((destructor)) static void PluginUnload(void) { PluginLog("unload"); }

#ifndef PLUGIN_NO_INFO
static void SetParam(PluginParamInfo* p, const char* name, int32_t minimum, int32_t maximum, int32_t value)
{
    strncpy(p->name, name, sizeof p->name - 1);
    p->minimum = minimum;
    p->maximum = maximum;
    p->defaultValue = value;
}
#endif

#ifndef PLUGIN_NO_INFO
PLUGIN_EXPORT int32_t GetCopyRightInfo(PluginInfoRecord* info)
{
#ifdef PLUGIN_WILD
    memset(info, 'A', sizeof *info);
    info->paramCount = 9;
    SetParam(&info->params[0], "倒置", 50, 10, 7);
    info->params[1].minimum = 0;
    info->params[1].maximum = 100;
    info->params[1].defaultValue = 20;
#else
    strcpy(info->name, PLUGIN_NAME);
    strcpy(info->designer, "测试组");
    strcpy(info->target, "近期连续上涨的股票");
    strcpy(info->notes, "近N日中至少M日收盘上涨.");
    info->paramCount = 2;
    SetParam(&info->params[0], "天数", 1, 100, 5);
    SetParam(&info->params[1], "上涨日数", 0, 100, 3);
#endif
    PluginLog("info");
    return 1;
}
#endif

#ifndef PLUGIN_NO_REGISTER
PLUGIN_EXPORT int32_t RegisterDataInterface(PluginDataCallbackProc callback)
{
    g_callback = callback;
    PluginLog(callback ? "register:1" : "register:0");
    return 1;
}
#endif

/* The bars of the call, as the callback gives them. */
static int PluginSelects(const StockRecord* stock, int16_t market, const int32_t* params, int16_t period,
                         tag_NTime start, tag_NTime end, uint8_t exact)
{
    enum { kBarSize = 35, kMaxBars = 2000 };
    unsigned char* bars;
    int n, i, rises = 0, from;
    if (!g_callback || params[0] < 1)
        return 0;
    bars = (unsigned char*)malloc((size_t)kBarSize * kMaxBars);
    if (!bars)
        return 0;
    n = g_callback(stock->code, market, period, bars, kMaxBars, start, end, exact, 0);
    if (n > params[0]) {
        from = n - params[0];
        for (i = from; i < n; ++i) {
            float close, before;
            memcpy(&close, bars + (size_t)i * kBarSize + 19, 4);
            memcpy(&before, bars + (size_t)(i - 1) * kBarSize + 19, 4);
            rises += close > before;
        }
    }
    free(bars);
    return n > params[0] && rises >= params[1];
}

static void Scribble(StockRecord* stock, int32_t* params)
{
    int k;
    for (k = 0; k < 4; ++k)
        params[k] = -99;
    stock->code[0] = 'X';
    stock->market = 77;
}

#ifndef PLUGIN_NO_CALC1
PLUGIN_EXPORT int32_t InputInfoThenCalc1(StockRecord* stock, int16_t market, int32_t* params, int16_t period,
                                         int32_t barCount, uint8_t exact, int32_t reserved)
{
    char line[160];
    tag_NTime none;
    int chosen;
    memset(&none, 0, sizeof none);
    snprintf(line, sizeof line, "calc1:%.6s:%d:%d,%d,%d,%d:%d:%d:%d:%d", stock->code, market, params[0], params[1],
             params[2], params[3], period, barCount, exact, reserved);
    PluginLog(line);
    chosen = PluginSelects(stock, market, params, period, none, none, exact);
    Scribble(stock, params);
    return chosen;
}
#endif

#ifndef PLUGIN_NO_CALC2
PLUGIN_EXPORT int32_t InputInfoThenCalc2(StockRecord* stock, int16_t market, int32_t* params, int16_t period,
                                         tag_NTime start, tag_NTime end, uint8_t exact, int32_t reserved)
{
    char line[200];
    int chosen;
    snprintf(line, sizeof line, "calc2:%.6s:%d:%d,%d,%d,%d:%d:%04d%02d%02d-%04d%02d%02d:%d:%d", stock->code, market,
             params[0], params[1], params[2], params[3], period, start.year, start.month, start.day, end.year,
             end.month, end.day, exact, reserved);
    PluginLog(line);
    chosen = PluginSelects(stock, market, params, period, start, end, exact);
    Scribble(stock, params);
    return chosen;
}
#endif
