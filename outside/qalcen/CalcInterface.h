#pragma once
// The formula engine: a catalogue of formulas in groups, the bars loaded for
// one security at a time (through the host's data callback or handed in),
// and the calculation of a formula's output lines over them.

#include "outside/qalcen/CalcRecords.h"
#include "platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The host's data callback: (code, market, request type, output buffer,
// count, start, end, adjust flag, value) -> records written, -1 unknown
// security. A null buffer asks only for the number of records available.
// The value is pointer-sized: some requests pass an address in it.
using CalcDataIO = int32_t (*)(const char* code, int16_t market, int16_t type, void* out, int16_t count,
    tag_NTime start, tag_NTime end, uint8_t flag, uintptr_t value);

class CalcInterface {
public:
    CalcInterface();
    ~CalcInterface();
    CalcInterface(const CalcInterface&) = delete;
    CalcInterface& operator=(const CalcInterface&) = delete;

    BOOL Init(const char* programDir, const char* userDir, const char* iniPath, const char* extra);
    void SetSysLimited(int limited);
    void RegisterDataIO(CalcDataIO io);

    int GetTypeNum() const;
    const char* GetTypeName(int category) const; // "" for unknown categories

    int GetIndexNum(int type) const;
    // The group's records indexed by formula number; null for unknown groups.
    tag_INDEXINFO* operator[](int type);
    tag_INDEXINFO* GetIndexInfo(int type, int number);
    tag_INDEXINFO* GetIndexInfo(int type, const char* name);
    int GetIndexNo(int type, const char* name);
    const char* UsageText(const tag_INDEXINFO* info) const;
    // The parameter sentence of a record ("Param#" and one character where
    // each value stands, CR LF between lines); null when it has none.
    const char* ParamText(const tag_INDEXINFO* info) const;
    // The folder list of a formula type into out (at most maxCount; out may
    // be null to ask the number); the number of folders.
    int GetTreeInfo(int type, tag_TREEINFO* out, int maxCount) const;

    // Loads bars through the data callback; returns the count, 0 when none.
    int InputDataInfo(const char* code, int16_t market, int16_t period, int count, int exact, uint32_t value);
    int InputDataInfo(const char* code, int16_t market, int16_t period, tag_NTime start, tag_NTime end, int exact,
        uint32_t value);
    // Loads the given bars; negative on failure.
    int InputData(const char* code, int16_t market, int16_t period, const CalcBarRecord* bars, int count, int, int);
    const CalcBarRecord* Data() const { return m_bars.empty() ? nullptr : m_bars.data(); }
    int DataCount() const { return static_cast<int>(m_bars.size()); }

    // Room for count values and the segments Calc writes after them (up to
    // the draw code at 6 * count), all set to the no-value pattern.
    float* Allocfloat(int count);
    void Freefloat(float* buffer);
    // Buffers handed out and not yet returned.
    size_t BufferCount() const { return m_buffers.size(); }

    // Output lines over the loaded bars with the record's values for the
    // loaded period; null line pointers are skipped. 0 or -1.
    int Calc(int type, int number, float** lines);

    // The parameter dialog of one formula (number), of a group's formulas
    // (number below 0) or of all (type 5), for the values of a period; 1
    // when a record changed. Without a window system it changes nothing.
    int PopupDlg(int type, int number = -1, int period = CALC_PERIOD_DAY);

private:
    struct Group;
    std::vector<std::unique_ptr<Group>> m_groups;
    CalcDataIO m_io = nullptr;
    int m_limited = 0;
    bool m_ready = false;
    std::vector<CalcBarRecord> m_bars;
    std::vector<std::vector<double>> m_out;
    std::unordered_map<float*, size_t> m_buffers; // our buffers and their capacity
    int16_t m_period = CALC_PERIOD_DAY;
    char m_code[10] = {};
    int16_t m_market = 0;
    double m_capital = -1; // tradable capital of the loaded security, -1 not asked yet
    void Remember(const char* code, int16_t market);
    void MarkDrawCodes(int count, float** lines, int n, uint32_t keep = 0);
    double LoadedCapital();
    int LoadThroughCallback(const char* code, int16_t market, int16_t period, int16_t count, tag_NTime start,
        tag_NTime end, int exact, uint32_t value);
};
