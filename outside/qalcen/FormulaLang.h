#pragma once
// The formula language of the engine. A text is a list of statements:
//   name := expr;                      a variable, not drawn
//   NAME : expr [, style] [, COLORbbggrr] [, LINETHICKn];   an output line
//   expr [, ...];                      an output line without a name
// over the bar data (O H L C V AMOUNT ADVANCE DECLINE CAPITAL), the formula's
// parameters by name, numbers, + - * /, comparisons, AND OR NOT, and the
// series functions of FunctionTable. "{...}" and "//" start comments.
// Texts are GBK: names may hold double-byte characters.

#include "outside/qalcen/CalcRecords.h"
#include "outside/qalcen/NativeFormulas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qalcen {

struct LangError {
    int line = 0;   // from 1
    int column = 0; // from 1, in bytes
    std::string text; // GBK
};

struct LangLine {
    std::string name;       // may be empty
    int32_t drawType = 0;   // the style's number, 0 a plain line
    uint32_t colour = 0;    // COLORbbggrr as COLORREF
    uint8_t colourFlag = 0; // 1 when the text gave a colour
    int colourNumber = -1;  // COLORn (0-16) for coloured K-lines, -1 none
    uint8_t width = 1;      // LINETHICKn
};

// Gives the record number of a DRAWTEXT text in the text file, -1 when it
// cannot be kept.
using TextRecordFn = std::function<int(const std::string& text)>;

class FormulaProgram {
public:
    static constexpr size_t kMaxTextBytes = 64 * 1024;
    static constexpr int kMaxDepth = 100; // nesting of brackets and calls
    static constexpr int kMaxNameBytes = 15;

    FormulaProgram();
    ~FormulaProgram();
    FormulaProgram(const FormulaProgram&) = delete;
    FormulaProgram& operator=(const FormulaProgram&) = delete;

    // params: the formula's parameter names (at most six), GBK, any case.
    bool Compile(const std::string& text, const std::vector<std::string>& params, LangError& error,
        const TextRecordFn& texts = {});
    const std::vector<LangLine>& Lines() const { return m_lines; }
    // The compiled text reads the tradable capital (p[6] of Run).
    bool UsesCapital() const;
    // Takes the compiled statements and lines of `other`, which keeps them
    // too (they are never changed after a compile); the run buffers stay
    // this program's own, so the two may run on different threads.
    void ShareCompiled(const FormulaProgram& other);
    // out gets one series per line: n values, or 6n + 1 for a drawing
    // function (argument k at k x n, its marker at 6n); NaN is no value.
    // p: six parameter values and then the tradable capital in lots.
    void Run(const CalcBarRecord* bars, int n, const double* p, std::vector<Series>& out) const;

    struct Node;
    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::vector<LangLine> m_lines;
};

// The names no variable or line may take (data, operators, styles), upper case.
bool IsReservedName(const std::string& upper);

} // namespace qalcen
