#pragma once
// The formula engine: a catalogue of formulas in groups, the bars loaded for
// one security at a time (through the host's data callback or handed in),
// and the calculation of a formula's output lines over them.

#include "outside/qalcen/CalcRecords.h"
#include "outside/qalcen/FormulaStore.h"
#include "platform/base/WinTypes.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qalcen {
struct LangError;
struct FormulaDef;
}

// A formula as the editor gives it: everything of a user formula.
struct CalcFormulaDef {
    struct Param {
        std::string name;
        float minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    };
    int type = 0;
    std::string name, description; // GBK, at most 13 and 49 bytes
    uint8_t folder = 0;
    bool mainChart = false;
    std::vector<Param> params;     // at most six
    std::string paramText;         // "Param#1".."Param#6" where the values stand
    std::string usage;
    std::string password;          // "" none; ignored when keepPassword is set
    bool keepPassword = false;     // an update keeps the formula's password
    std::string text;
};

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
    // A live bar: the newest bar's values alone into lines that hold Calc's
    // output of this formula over count bars, of which bars[0..count - 1)
    // are the first count - 1 (bars[count - 1] is all that changed since).
    // The values are those Calc would give, to the bit. 0 done; -1 when it
    // cannot and the caller calculates whole: no such Calc into these lines,
    // other values or another count since, a formula without that form
    // (a text formula, a condition, one of the indicators that are not
    // worked out bar by bar). The loaded bars are not changed. unchanged
    // (when given) tells that the tick moved nothing the formula reads of
    // the newest bar, so the lines kept their values.
    // at (when given) keeps where the lines' last calculation was found, so
    // that the next call over the same lines, while NewestStamp stays, goes
    // there without a search.
    int CalcNewest(int type, int number, const CalcBarRecord* bars, int count, float** lines,
        bool* unchanged = nullptr, CalcNewestAt* at = nullptr);
    // What CalcNewest's answers rest on besides the caller's bars and the
    // parameter values: it changes whenever a whole calculation, a freed
    // buffer or a rebuilt formula may change an answer. While it stays, a
    // formula CalcNewest took that reads none of what moved of the newest
    // bar (NewestReadsMoved against the bar it was given), over the same
    // bars before the newest and the same parameter values, is unchanged.
    uint64_t NewestStamp() const { return m_recordsBuilt + m_runsChanged; }
    // After a CalcNewest that succeeded over at's lines, while NewestStamp
    // stays: the parameters' stored values are those that call worked from.
    bool NewestParamsHeld(const CalcNewestAt& at) const
    {
        return at.run && at.stamp == NewestStamp() && SameParamBits(at.paramAt, at.paramBits, at.paramCount);
    }
    // The stored values of count parameters, the first at value and each
    // next one record on, are bits[0..count) bit for bit.
    static bool SameParamBits(const unsigned char* value, const uint32_t* bits, int count)
    {
        uint32_t d = 0;
        for (int p = 0; p < count; ++p, value += sizeof(tag_PARAMINFO)) {
            uint32_t v;
            std::memcpy(&v, value, sizeof v);
            d |= v ^ bits[p];
        }
        return d == 0;
    }
    // The fields of the newest bar a formula's newest form reads (bits of
    // NewestReadsMoved), 0 for one without that form.
    uint32_t NewestReads(int type, int number) const;
    static uint32_t NewestReadsMoved(const CalcBarRecord& a, const CalcBarRecord& b);

    // The formula editor of one formula (number), or the manager over every
    // type (type 5), for the values of a period (engine period code); 1
    // when a formula changed. Without a window system it changes nothing.
    int PopupDlg(int type, int number = -1, int period = CALC_PERIOD_DAY);

    // The formula's text (read-only for system formulas); "" when none.
    const char* FormulaText(const tag_INDEXINFO* info) const;
    bool IsSystemFormula(const tag_INDEXINFO* info) const;
    // The password check of a protected formula: exact and case-sensitive;
    // TRUE for an unprotected one.
    BOOL CheckPassword(const tag_INDEXINFO* info, const char* text) const;
    // Checks a formula before it is saved as number (-1 a new one): names,
    // ranges, lengths. False with the reason (GBK).
    bool CheckFormula(const CalcFormulaDef& def, int number, std::string* why) const;
    // Compiles the text alone (the editor's test); false with the place.
    bool TestFormula(const CalcFormulaDef& def, qalcen::LangError& error);
    // Adds a user formula (kept even when its text does not compile: its
    // state then holds CALC_COMPILE_FAILED); its number, -1 when refused.
    int AddFormula(const CalcFormulaDef& def, std::string* why = nullptr);
    // Replaces a user formula; per-period values of parameters that keep
    // their name stay. False when refused (system formula, bad def).
    bool UpdateFormula(int type, int number, const CalcFormulaDef& def, std::string* why = nullptr);
    // Marks a user formula deleted; its number is not given again.
    bool DeleteFormula(int type, int number);
    // The formula as a def (password left empty).
    bool GetFormulaDef(int type, int number, CalcFormulaDef& def) const;
    // Writes the user formulas (with their current values) to the user
    // folder; called by every change above.
    bool SaveUserFormulas();
    // The record number of a DRAWTEXT text in the user folder's
    // "PriText.dat" (64-byte records), added when new; -1 when it cannot be.
    int TextRecord(const std::string& text);

    static constexpr int kCapacity = 400; // records per type; they never move

private:
    struct Entry;
    struct Group;
    // The native and shipped formulas, compiled once for the process; every
    // engine starts from a copy.
    struct CatalogueBuild {};
    explicit CalcInterface(CatalogueBuild);
    static const CalcInterface& Catalogue();
    void BuildRecord(int type, int number, const CalcFormulaDef& def, uint8_t state);
    void CompileEntry(int type, int number);
    int FreeNumber(int type) const;
    void LoadUserFormulas();
    std::string m_programDir, m_userDir;
    bool m_userLoaded = false;
    std::vector<qalcen::StoredFormula> m_unloaded; // file entries kept as they were
    std::vector<std::string> m_texts; // PriText.dat records
    bool m_textsLoaded = false;
    std::vector<std::unique_ptr<Group>> m_groups;
    CalcDataIO m_io = nullptr;
    int m_limited = 0;
    bool m_ready = false;
    std::vector<CalcBarRecord> m_bars;
    std::vector<std::vector<double>> m_out;
    std::vector<std::vector<double>> m_textOut; // a text formula's lines before they are ordered
    struct Buffer {
        float* block;    // as allocated
        size_t capacity; // values from where the buffer starts
    };
    static constexpr size_t kBufferStagger = 16; // floats: one cache line
    static constexpr size_t kBufferStaggers = 64;
    static constexpr size_t kStaggeredBytes = 64 * 1024; // blocks this large and more
    std::unordered_map<float*, Buffer> m_buffers; // our buffers
    size_t m_buffersMade = 0;
    // The last Calc into a set of lines whose formula has a newest-bar form,
    // and what the bars before the newest left (made at the first CalcNewest).
    struct NewestRun;
    std::vector<NewestRun> m_newest;
    size_t m_newestNext = 0; // where FindNewestRun looks first
    uint64_t m_recordsBuilt = 0; // records (re)built, compiled or deleted so far
    uint64_t m_runsChanged = 0;  // runs made, remade or dropped so far
    NewestRun* FindNewestRun(float* const* lines, int lineCount);
    void ForgetNewestRuns(const float* buffer);
    void RememberCalc(int type, int number, int slot, const double* params, float** lines, int lineCount, int n,
        bool direct, const qalcen::FormulaDef* def);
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
