/*
 * Compiles the text of a formula into statements and computes its output lines over an array of
 * bars. The Lexer cuts tokens, the Parser builds one expression tree per statement by recursive
 * descent, and ShareSubexpressions marks subtrees that occur more than once. Compile installs the
 * result as read-only Code, which ShareCompiled can pass to other programs. Run evaluates the
 * statements in written order, so a variable is set before it is read. A missing value is NaN
 * throughout, and an expression gives either a constant or a whole series. The series come from a
 * pool in each program, so Run changes state although it is const.
 */
#include "outside/qalcen/FormulaLang.h"

#include "outside/qalcen/WindowSum.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>

namespace qalcen {

namespace {

// Stands for "no value" in every series. Arithmetic carries it on by itself, while comparisons,
// MAX, MIN and the window functions have to treat it explicitly.
constexpr double kLangNaN = std::numeric_limits<double>::quiet_NaN();
// Bounds the recursion of Eval and LangShapeOf. A long chain such as 1+1+1+... is parsed in a loop
// and never nests in the parser, yet each operator makes the tree one level deeper.
constexpr int kLangMaxTreeDepth = 400; // operators chained in one expression
constexpr int kLangMaxLines = CALC_MAX_LINES;

// The lead and trail byte ranges of a GBK double-byte character. The trail range overlaps ASCII
// letters and signs such as '|', so text has to be walked from its start, a pair at a time.
bool LangIsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool LangIsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// End is also what a default Token holds. The lexer reports the end of the text as a successful
// End token and keeps false for errors.
enum class Tok { End, Ident, Number, String, Op };

// The place is 1-based and counted in bytes, so a Chinese character moves the column by two.
struct Token {
    Tok kind = Tok::End;
    std::string text; // identifiers upper case (ASCII letters), operators as written
    double number = 0;
    int line = 1, column = 1;
};

// D_COUNT is no field; it sizes the evaluator's cache of loaded fields.
enum DataField { D_OPEN, D_HIGH, D_LOW, D_CLOSE, D_VOL, D_AMOUNT, D_ADVANCE, D_DECLINE, D_CAPITAL, D_COUNT };

struct DataName {
    const char* name;
    DataField field;
};
// Short and long names lead to the same field number, so MA(C,5) and MA(CLOSE,5) compile to equal
// trees and share one computation. Names are upper case because tokens arrive in upper case.
constexpr DataName kLangData[] = {{"O", D_OPEN}, {"OPEN", D_OPEN}, {"H", D_HIGH}, {"HIGH", D_HIGH}, {"L", D_LOW},
    {"LOW", D_LOW}, {"C", D_CLOSE}, {"CLOSE", D_CLOSE}, {"V", D_VOL}, {"VOL", D_VOL},
    {"AMOUNT", D_AMOUNT}, {"ADVANCE", D_ADVANCE}, {"DECLINE", D_DECLINE}, {"CAPITAL", D_CAPITAL}};

enum Fn {
    F_REF, F_MA, F_EMA, F_SMA, F_SUM, F_HHV, F_LLV, F_STD, F_AVEDEV, F_COUNT, F_CROSS, F_IF, F_ABS, F_MAX, F_MIN,
    F_BARSLAST, F_DMA, F_SAR, F_DRAWKLINE, F_STICKLINE, F_DRAWICON, F_DRAWTEXT
};

// One row describes a whole function to the parser: its name, the exact number of arguments, which
// of them must be constants and whether it draws.
struct FnInfo {
    const char* name;
    Fn fn;
    int args;
    unsigned scalarArgs; // bit k: argument k must be a constant
    int marker;          // drawing functions 1..4, else 0
};
// The scalarArgs masks work like this: 2 is bit 1, the period of MA; 6 is bits 1 and 2, the last
// two arguments of SMA; 3 is bits 0 and 1, both arguments of SAR. REF has 0, so its distance may
// differ from bar to bar.
constexpr FnInfo kLangFns[] = {
    {"REF", F_REF, 2, 0, 0}, {"MA", F_MA, 2, 2, 0}, {"EMA", F_EMA, 2, 2, 0}, {"SMA", F_SMA, 3, 6, 0},
    {"SUM", F_SUM, 2, 2, 0}, {"HHV", F_HHV, 2, 2, 0}, {"LLV", F_LLV, 2, 2, 0}, {"STD", F_STD, 2, 2, 0},
    {"AVEDEV", F_AVEDEV, 2, 2, 0}, {"COUNT", F_COUNT, 2, 2, 0}, {"CROSS", F_CROSS, 2, 0, 0}, {"IF", F_IF, 3, 0, 0},
    {"ABS", F_ABS, 1, 0, 0}, {"MAX", F_MAX, 2, 0, 0}, {"MIN", F_MIN, 2, 0, 0}, {"BARSLAST", F_BARSLAST, 1, 0, 0},
    {"DMA", F_DMA, 2, 0, 0}, {"SAR", F_SAR, 2, 3, 0}, {"DRAWKLINE", F_DRAWKLINE, 4, 0, 1},
    {"STICKLINE", F_STICKLINE, 5, 0, 2}, {"DRAWICON", F_DRAWICON, 3, 0, 3}, {"DRAWTEXT", F_DRAWTEXT, 3, 0, 4}};

struct StyleName {
    const char* name;
    int32_t drawType;
};
constexpr StyleName kLangStyles[] = {{"NODRAW", 255}, {"VOLSTICK", 1}, {"COLORSTICK", 2}, {"STICK", 4},
    {"LINESTICK", 5}, {"CIRCLEDOT", 6}, {"CROSSDOT", 7}, {"POINTDOT", 8}};

const FnInfo* FindFn(const std::string& name)
{
    // A linear search is enough as it runs only while compiling. The name must already be upper
    // case.
    for (const FnInfo& f : kLangFns)
        if (name == f.name)
            return &f;
    return nullptr;
}

int FindData(const std::string& name)
{
    for (const DataName& d : kLangData)
        if (name == d.name)
            return d.field;
    // The "not found" answer must be negative, because 0 is a real field (D_OPEN); callers test
    // for >= 0.
    return -1;
}

std::string Upper(std::string s)
{
    // Double-byte characters are kept: only single ASCII letters change.
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The second byte of a pair may look like a letter: 0x61 after a lead byte would become
        // 0x41 and turn the character into another one. The pair is therefore stepped over whole.
        if (LangIsLead(b) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (b >= 'a' && b <= 'z')
            s[i] = static_cast<char>(b - 32);
    }
    return s;
}

// Hands out one token per Next call. It keeps a reference to the text, which must outlive it.
class Lexer {
public:
    explicit Lexer(const std::string& text) : m_text(text) {}

    // False with the error filled on bad input.
    bool Next(Token& t, LangError& err)
    {
        // Blanks go first so that the token's line and column point at its own first byte.
        SkipBlank();
        t = Token{};
        t.line = m_line;
        t.column = m_column;
        // An unclosed comment is found in SkipBlank, which cannot return an error itself; it is
        // stored there and reported here, on this and every later call.
        if (m_failed) {
            err = m_error;
            return false;
        }
        if (m_pos >= m_text.size())
            return true;
        const unsigned char b = Byte(m_pos);
        // A dot opens a number only when a digit follows, so .5 is a number and a lone dot is an
        // unknown character.
        if (std::isdigit(b) || (b == '.' && m_pos + 1 < m_text.size() && std::isdigit(Byte(m_pos + 1)))) {
            size_t end = m_pos;
            // Digits and dots are collected first and judged afterwards, so 1.2.3 is reported as
            // one bad number instead of falling apart into 1.2 and .3. There is no exponent form
            // and no sign; a minus is an operator.
            while (end < m_text.size() && (std::isdigit(Byte(end)) || Byte(end) == '.'))
                ++end;
            t.kind = Tok::Number;
            t.text = m_text.substr(m_pos, end - m_pos);
            if (std::count(t.text.begin(), t.text.end(), '.') > 1 || t.text.size() > 40)
                return Fail(err, t, "数字写法错误");
            t.number = std::strtod(t.text.c_str(), nullptr);
            Advance(end - m_pos);
            return true;
        }
        if (std::isalpha(b) || b == '_' || LangIsLead(b)) {
            size_t end = m_pos;
            while (end < m_text.size()) {
                const unsigned char c = Byte(end);
                // A double-byte character is taken as a pair. Testing its trail byte alone could
                // end the name in the middle of the character, since that byte may equal a sign.
                if (LangIsLead(c)) {
                    if (end + 1 >= m_text.size() || !LangIsTrail(Byte(end + 1)))
                        return Fail(err, t, "不完整的汉字");
                    end += 2;
                } else if (std::isalnum(c) || c == '_') {
                    ++end;
                } else {
                    break;
                }
            }
            t.kind = Tok::Ident;
            // Identifiers are folded to upper case here, which makes every later comparison of
            // names, keywords and attributes independent of case.
            t.text = Upper(m_text.substr(m_pos, end - m_pos));
            Advance(end - m_pos);
            return true;
        }
        if (b == '\'' || b == '"') {
            size_t end = m_pos + 1;
            // A string ends at the same kind of quote that opened it, so it may contain the other
            // kind. It may not run over a line end.
            while (end < m_text.size() && Byte(end) != b && Byte(end) != '\n') {
                if (LangIsLead(Byte(end))) {
                    if (end + 1 >= m_text.size() || !LangIsTrail(Byte(end + 1)))
                        return Fail(err, t, "不完整的汉字");
                    ++end;
                }
                ++end;
            }
            if (end >= m_text.size() || Byte(end) != b)
                return Fail(err, t, "字符串缺少结束引号");
            t.kind = Tok::String;
            // The quotes are dropped and the case is kept, unlike in identifiers.
            t.text = m_text.substr(m_pos + 1, end - m_pos - 1);
            Advance(end + 1 - m_pos);
            return true;
        }
        // Two-character operators are tried before single ones; otherwise ">=" would be read as
        // ">" followed by "=", and ":=" as a line definition.
        static const char* const two[] = {":=", ">=", "<=", "<>", "!=", "==", "&&", "||"};
        for (const char* op : two)
            if (m_text.compare(m_pos, 2, op) == 0) {
                t.kind = Tok::Op;
                t.text = op;
                Advance(2);
                return true;
            }
        // strchr also finds the terminating zero of its list, so a zero byte in the text has to be
        // excluded separately.
        if (std::strchr(":,;()+-*/><=", b) && b) {
            t.kind = Tok::Op;
            t.text = std::string(1, static_cast<char>(b));
            Advance(1);
            return true;
        }
        t.text = LangIsLead(b) ? m_text.substr(m_pos, 2) : std::string(1, static_cast<char>(b));
        return Fail(err, t, "无法识别的字符");
    }

private:
    unsigned char Byte(size_t i) const { return static_cast<unsigned char>(m_text[i]); }

    // All movement through the text goes through here, which is what keeps line and column right
    // even across comments that span several lines.
    void Advance(size_t count)
    {
        for (size_t i = 0; i < count && m_pos < m_text.size(); ++i, ++m_pos) {
            if (m_text[m_pos] == '\n') {
                ++m_line;
                m_column = 1;
            } else {
                ++m_column;
            }
        }
    }

    // Repeats until neither a blank nor a comment follows, so any mixture of them is skipped.
    // Comments are {...} or run from // to the end of the line.
    void SkipBlank()
    {
        while (m_pos < m_text.size() && !m_failed) {
            const unsigned char b = Byte(m_pos);
            if (b == ' ' || b == '\t' || b == '\r' || b == '\n') {
                Advance(1);
            } else if (b == '{') {
                const size_t end = m_text.find('}', m_pos);
                if (end == std::string::npos) {
                    // The stored place is the opening brace, since the missing end has no place of
                    // its own.
                    m_error = {m_line, m_column, "注释缺少右花括号"};
                    m_failed = true;
                    return;
                }
                Advance(end + 1 - m_pos);
            } else if (b == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                // The newline itself is left for the next turn of the loop, where it is skipped as
                // a blank and counted as a line.
                size_t end = m_text.find('\n', m_pos);
                Advance((end == std::string::npos ? m_text.size() : end) - m_pos);
            } else {
                break;
            }
        }
    }

    // Returns false so that Next can pass its result straight on. The offending text, when known,
    // is appended to the message.
    bool Fail(LangError& err, const Token& at, const char* what)
    {
        err.line = at.line;
        err.column = at.column;
        err.text = what;
        if (!at.text.empty())
            err.text += std::string(": ") + at.text;
        return false;
    }

    const std::string& m_text;
    size_t m_pos = 0;
    int m_line = 1, m_column = 1;
    bool m_failed = false;
    LangError m_error;
};

enum class NK { Num, Param, Data, Var, Neg, Not, Bin, Call };
enum BinOp { B_ADD, B_SUB, B_MUL, B_DIV, B_GT, B_LT, B_GE, B_LE, B_EQ, B_NE, B_AND, B_OR };

} // namespace

// One node of an expression tree. scalar tells that the value is the same for every bar of a run,
// which is what a period argument needs; depth is the height of the subtree, 1 for a leaf.
struct FormulaProgram::Node {
    NK kind = NK::Num;
    int op = 0;    // BinOp or Fn
    int index = 0; // parameter, data field or variable
    double number = 0;
    bool scalar = true;
    int depth = 1;
    int share = -1; // the memo slot of a series subexpression
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = FormulaProgram::Node;
using NodePtr = std::unique_ptr<Node>;

// A value: a constant or a series shared between its readers.
struct Val {
    // Counts only while v is null; a default Val is therefore the constant "no value".
    double s = kLangNaN;
    std::shared_ptr<const Series> v;
    bool Scalar() const { return !v; }
    double At(size_t i) const { return v ? (*v)[i] : s; }
};

// The NaN test is needed because NaN != 0 holds in C++; without it a missing value would count as
// true.
bool Truth(double x) { return !std::isnan(x) && x != 0; }

// Turns a computed number into a bar count: 2.5 gives 3, while a missing or negative number gives
// -1, which the callers answer with "no value". The upper cap keeps the cast to int in range.
int PeriodArg(double v)
{
    if (std::isnan(v))
        return -1;
    v = std::round(v);
    if (v < 0)
        return -1;
    return v > 10000000 ? 10000000 : static_cast<int>(v);
}

} // namespace

struct FormulaProgram::Impl {
    // A named line "A:C" sets both numbers, "A:=C" only var, and a bare expression or any drawing
    // function only line.
    struct Stmt {
        int var = -1;  // the variable it defines, -1 none
        int line = -1; // the output line it gives, -1 none
        NodePtr expr;
    };
    // What the compile gave. Never changed once compiled, so programs made
    // with ShareCompiled read the same statements.
    struct Code {
        std::vector<Stmt> stmts;
        int varCount = 0;
        int shareCount = 0; // subexpressions computed once per run
        bool usesCapital = false; // reads CAPITAL, in whatever case written
    };
    std::shared_ptr<const Code> code;
    // Buffers of series between runs; the evaluator takes and gives back.
    struct Pool {
        std::vector<std::unique_ptr<Series>> all;
        std::vector<Series*> free;
    };
    Pool pool;
};

namespace {

// Applies one attribute written after a line's comma. When it returns false the line is unchanged,
// which lets IsReservedName use it as a mere test.
bool LangAttribute(const std::string& a, LangLine& line)
{
    for (const StyleName& s : kLangStyles)
        if (a == s.name) {
            line.drawType = s.drawType;
            return true;
        }
    // LINETHICK has nine letters, so the one digit 1 to 9 sits at index 9: LINETHICK3 gives width
    // 3.
    if (a.rfind("LINETHICK", 0) == 0 && a.size() == 10 && a[9] >= '1' && a[9] <= '9') {
        line.width = static_cast<uint8_t>(a[9] - '0');
        return true;
    }
    // The length of the rest decides its meaning: six hex digits are a colour value, one or two
    // decimal digits up to 16 a colour number. COLOR0000FF gives 0x0000FF, red; COLOR12 gives
    // number 12; COLOR17 is no attribute.
    if (a.rfind("COLOR", 0) == 0) {
        const std::string d = a.substr(5);
        if (d.size() == 6 && std::all_of(d.begin(), d.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            // Written blue, green, red: the COLORREF's own order.
            line.colour = static_cast<uint32_t>(std::strtoul(d.c_str(), nullptr, 16));
            line.colourFlag = 1;
            return true;
        }
        if (!d.empty() && d.size() <= 2 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int n = std::atoi(d.c_str());
            if (n <= 16) {
                line.colourNumber = n;
                return true;
            }
        }
    }
    return false;
}


// Works with one current token, m_tok, and one token that can be put back. Each parsing method
// starts on the first token of its construct and leaves m_tok on the token after it. Error text
// and text callback are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const std::string& text, const std::vector<std::string>& params, LangError& err, const TextRecordFn& texts)
        : m_lex(text), m_err(err), m_texts(texts)
    {
        // Parameter names are folded like tokens, so they match in whatever case they were given.
        for (const std::string& p : params)
            m_params.push_back(Upper(p));
    }

    bool Program(FormulaProgram::Impl::Code& impl, std::vector<LangLine>& lines)
    {
        if (!Advance())
            return false;
        while (m_tok.kind != Tok::End) {
            // Empty statements are allowed, so repeated or trailing semicolons do no harm.
            if (IsOp(";")) {
                if (!Advance())
                    return false;
                continue;
            }
            FormulaProgram::Impl::Stmt st;
            std::string name;
            // A statement without a name is an output line too; only ":=" makes a variable that is
            // not drawn.
            bool isLine = true;
            Token nameTok = m_tok;
            if (m_tok.kind == Tok::Ident) {
                // A name followed by ":=" or ":" defines; otherwise the
                // statement is an expression.
                Token save = m_tok;
                if (!Advance())
                    return false;
                if (IsOp(":=") || IsOp(":")) {
                    name = save.text;
                    isLine = IsOp(":");
                    if (!Advance())
                        return false;
                    // The name is checked here but entered only after its expression is parsed, so
                    // "X:X+1" fails with an unknown name instead of reading itself.
                    if (!CheckNewName(nameTok, name, isLine))
                        return false;
                } else {
                    // The identifier began an expression after all. The token read past it is put
                    // aside, and Advance returns it before asking the lexer again.
                    m_pending = m_tok;
                    m_hasPending = true;
                    m_tok = save;
                }
            }
            st.expr = Expr(0);
            if (!st.expr)
                return false;
            // A drawing function may stand only as the whole expression of an output line. Its
            // result has 6n + 1 values, which no other operation expects.
            const bool drawing = st.expr->kind == NK::Call && FnMarker(st.expr->op) > 0;
            if (!isLine && drawing)
                return Error(nameTok, "画线函数只能作为输出线");
            LangLine line;
            line.name = name;
            // Attributes belong to output lines. After a ":=" statement the comma is left standing
            // and is reported as a missing semicolon.
            while (isLine && IsOp(",")) {
                if (!Advance())
                    return false;
                if (m_tok.kind != Tok::Ident || !LangAttribute(m_tok.text, line))
                    return Error(m_tok, "无法识别的线型或颜色");
                if (!Advance())
                    return false;
            }
            if (!IsOp(";") && m_tok.kind != Tok::End)
                return Error(m_tok, "缺少分号");
            if (isLine) {
                if (static_cast<int>(lines.size()) >= kLangMaxLines)
                    return Error(nameTok, "输出线超过16条");
                // The line number is its place in lines, the same index that Run uses for its
                // output.
                st.line = static_cast<int>(lines.size());
                lines.push_back(line);
            }
            // The name of a drawing line is not entered as a variable, since its series does not
            // have one value per bar.
            if (!name.empty() && !drawing) {
                st.var = impl.varCount++;
                m_vars[name] = st.var;
                // A variable made of constants stays usable as a period: after N2:=N*2 the call
                // MA(C,N2) is accepted.
                if (st.expr->scalar)
                    m_scalarVars[st.var] = true;
            }
            impl.stmts.push_back(std::move(st));
        }
        // A formula of variables only would show nothing, so it is refused.
        if (lines.empty()) {
            Token end = m_tok;
            return Error(end, "公式没有输出线");
        }
        impl.usesCapital = m_usesCapital;
        return true;
    }

private:
    static int FnMarker(int fn)
    {
        for (const FnInfo& f : kLangFns)
            if (f.fn == fn)
                return f.marker;
        return 0;
    }

    // Names must be new because each variable has exactly one value per run; the sharing of equal
    // subexpressions across statements rests on that. Function names are not refused here.
    bool CheckNewName(const Token& at, const std::string& name, bool isLine)
    {
        if (static_cast<int>(name.size()) > FormulaProgram::kMaxNameBytes)
            return Error(at, isLine ? "输出线名称超过15字节" : "变量名称超过15字节");
        if (IsReservedName(name) || std::find(m_params.begin(), m_params.end(), name) != m_params.end())
            return Error(at, "名称与系统或参数名称重复");
        if (m_vars.count(name))
            return Error(at, "名称重复定义");
        return true;
    }

    bool Advance()
    {
        // The token put back by Program comes before anything new from the lexer.
        if (m_hasPending) {
            m_tok = m_pending;
            m_hasPending = false;
            return true;
        }
        return m_lex.Next(m_tok, m_err);
    }

    bool IsOp(const char* op) const { return m_tok.kind == Tok::Op && m_tok.text == op; }

    bool Error(const Token& at, const char* what)
    {
        m_err.line = at.line;
        m_err.column = at.column;
        m_err.text = what;
        if (!at.text.empty())
            m_err.text += std::string(": ") + at.text;
        return false;
    }

    // The null counterpart of Error for the methods that return a tree.
    NodePtr Fail(const Token& at, const char* what)
    {
        Error(at, what);
        return nullptr;
    }

    // Builds an inner node and derives its properties from the arguments: it is constant only if
    // all of them are, and one level deeper than the deepest.
    NodePtr Make(NK kind, int op, std::vector<NodePtr> args, const Token& at)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->op = op;
        n->scalar = true;
        int depth = 0;
        for (auto& a : args) {
            // Stops a drawing function from becoming an operand, as in DRAWICON(...)+1.
            if (a->kind == NK::Call && FnMarker(a->op) > 0)
                return Fail(at, "画线函数只能作为输出线");
            n->scalar = n->scalar && a->scalar;
            depth = std::max(depth, a->depth);
        }
        n->depth = depth + 1;
        n->args = std::move(args);
        // Checked after every operator, so the tree can exceed the bound by no more than the one
        // node refused here.
        if (n->depth > kLangMaxTreeDepth)
            return Fail(at, "表达式太复杂");
        return n;
    }

    NodePtr Binary(int op, NodePtr a, NodePtr b, const Token& at)
    {
        std::vector<NodePtr> args;
        args.push_back(std::move(a));
        args.push_back(std::move(b));
        return Make(NK::Bin, op, std::move(args), at);
    }

    // Precedence levels: 0 OR, 1 AND, 2 comparisons, 3 + -, 4 * /.
    NodePtr Expr(int level)
    {
        // Signs, NOT and everything in brackets bind tighter than any binary operator.
        if (level > 4)
            return Unary();
        // The right operand is parsed one level higher while the loop keeps extending the left
        // one, which makes operators of a level group from the left: 10-4-3 is (10-4)-3 = 3, and
        // 2+3*4 leaves 3*4 to level 4.
        NodePtr left = Expr(level + 1);
        while (left) {
            int op = -1;
            const std::string& t = m_tok.text;
            const bool isOp = m_tok.kind == Tok::Op, isId = m_tok.kind == Tok::Ident;
            if (level == 0 && ((isId && t == "OR") || (isOp && t == "||")))
                op = B_OR;
            else if (level == 1 && ((isId && t == "AND") || (isOp && t == "&&")))
                op = B_AND;
            else if (level == 2 && isOp) {
                if (t == ">")
                    op = B_GT;
                else if (t == "<")
                    op = B_LT;
                else if (t == ">=")
                    op = B_GE;
                else if (t == "<=")
                    op = B_LE;
                else if (t == "=" || t == "==")
                    op = B_EQ;
                else if (t == "<>" || t == "!=")
                    op = B_NE;
            } else if (level == 3 && isOp && (t == "+" || t == "-"))
                op = t == "+" ? B_ADD : B_SUB;
            else if (level == 4 && isOp && (t == "*" || t == "/"))
                op = t == "*" ? B_MUL : B_DIV;
            // The token belongs to an outer level or ends the expression; it stays current for the
            // caller.
            if (op < 0)
                break;
            // A copy, because Advance overwrites m_tok and the operator's place is still needed
            // for errors.
            const Token at = m_tok;
            if (!Advance())
                return nullptr;
            NodePtr right = Expr(level + 1);
            if (!right)
                return nullptr;
            left = Binary(op, std::move(left), std::move(right), at);
        }
        return left;
    }

    // Handles any number of prefix operators by calling itself. As they bind tighter than
    // comparisons, NOT A>B reads as (NOT A)>B.
    NodePtr Unary()
    {
        const Token at = m_tok;
        const bool neg = IsOp("-"), plus = IsOp("+"), no = m_tok.kind == Tok::Ident && m_tok.text == "NOT";
        if (neg || plus || no) {
            // m_depth counts prefix operators, brackets and calls together, so the parser's own
            // recursion stays bounded whatever mixture is written. It is not restored on errors,
            // since the first error ends the parse.
            if (++m_depth > FormulaProgram::kMaxDepth)
                return Fail(at, "嵌套过深");
            if (!Advance())
                return nullptr;
            NodePtr x = Unary();
            --m_depth;
            // A plus sign needs no node; its operand is returned as it is.
            if (!x || plus)
                return x;
            std::vector<NodePtr> args;
            args.push_back(std::move(x));
            return Make(neg ? NK::Neg : NK::Not, 0, std::move(args), at);
        }
        return Primary();
    }

    NodePtr Primary()
    {
        const Token at = m_tok;
        if (m_tok.kind == Tok::Number) {
            auto n = std::make_unique<Node>();
            n->number = m_tok.number;
            if (!Advance())
                return nullptr;
            return n;
        }
        if (IsOp("(")) {
            if (++m_depth > FormulaProgram::kMaxDepth)
                return Fail(at, "嵌套过深");
            if (!Advance())
                return nullptr;
            NodePtr x = Expr(0);
            if (!x)
                return nullptr;
            if (!IsOp(")"))
                return Fail(m_tok, "缺少右括号");
            --m_depth;
            if (!Advance())
                return nullptr;
            return x;
        }
        // A string is accepted only by Call, as the third argument of DRAWTEXT.
        if (m_tok.kind == Tok::String)
            return Fail(at, "字符串只能用于DRAWTEXT");
        if (m_tok.kind != Tok::Ident)
            return Fail(at, m_tok.kind == Tok::End ? "公式不完整" : "语法错误");
        const std::string name = m_tok.text;
        if (!Advance())
            return nullptr;
        // A function name is a call only before its bracket: lines may
        // bear a function's name (SAR: SAR(2,20)).
        if (IsOp("(")) {
            if (const FnInfo* f = FindFn(name))
                return Call(*f, at);
            return Fail(at, "未知的函数");
        }
        auto n = std::make_unique<Node>();
        const auto p = std::find(m_params.begin(), m_params.end(), name);
        // Parameters are looked up before data fields, so a parameter that bears the name of a
        // field hides it.
        if (p != m_params.end()) {
            n->kind = NK::Param;
            n->index = static_cast<int>(p - m_params.begin());
            return n;
        }
        const int d = FindData(name);
        if (d >= 0) {
            n->kind = NK::Data;
            n->index = d;
            // CAPITAL is the one data name with a single number for the whole run, so it counts as
            // a constant and may serve as a period.
            n->scalar = d == D_CAPITAL;
            m_usesCapital = m_usesCapital || d == D_CAPITAL;
            return n;
        }
        const auto v = m_vars.find(name);
        // Only variables of earlier statements are found here, which guarantees that Run has set
        // them before they are read.
        if (v != m_vars.end()) {
            n->kind = NK::Var;
            n->index = v->second;
            n->scalar = m_scalarVars.count(v->second) != 0;
            return n;
        }
        return Fail(at, "未知的名称");
    }

    // Entered with the opening bracket as current token; at is the function's name, where errors
    // about the call as a whole are placed.
    NodePtr Call(const FnInfo& f, const Token& at)
    {
        if (++m_depth > FormulaProgram::kMaxDepth)
            return Fail(at, "嵌套过深");
        if (!Advance())
            return nullptr;
        std::vector<NodePtr> args;
        // The first token of each argument is kept because the check for constant arguments comes
        // later, when the lexer has moved on.
        std::vector<Token> argAt;
        while (!IsOp(")")) {
            if (!args.empty()) {
                if (!IsOp(","))
                    return Fail(m_tok, "缺少逗号或右括号");
                if (!Advance())
                    return nullptr;
            }
            argAt.push_back(m_tok);
            if (f.fn == F_DRAWTEXT && args.size() == 2 && m_tok.kind == Tok::String) {
                if (m_tok.text.size() > 63)
                    return Fail(m_tok, "文字超过63字节");
                auto s = std::make_unique<Node>();
                // The text is replaced by its record number while parsing, so the callback also
                // runs for a formula that fails further on. Without a callback, or when it gives a
                // negative number, the argument is "no value".
                const int record = m_texts ? m_texts(m_tok.text) : -1;
                s->number = record >= 0 ? record : kLangNaN;
                args.push_back(std::move(s));
                if (!Advance())
                    return nullptr;
                continue;
            }
            NodePtr a = Expr(0);
            if (!a)
                return nullptr;
            if (a->kind == NK::Call && FnMarker(a->op) > 0)
                return Fail(argAt.back(), "画线函数只能作为输出线");
            args.push_back(std::move(a));
            // Ends an overlong list early; the exact count is compared after the closing bracket.
            if (args.size() > 16)
                return Fail(at, "函数参数个数不对");
        }
        // Has to come before the checks below, which index args by the function's own argument
        // count.
        if (static_cast<int>(args.size()) != f.args)
            return Fail(at, "函数参数个数不对");
        if (f.fn == F_DRAWTEXT && !(args[2]->kind == NK::Num && args[2]->args.empty()))
            return Fail(argAt[2], "DRAWTEXT的第三个参数须为字符串");
        // The evaluator reads these arguments as one number without looking for a series, so a
        // series must be refused here: MA(C,V) fails, MA(C,5) passes.
        for (int k = 0; k < f.args; ++k)
            if ((f.scalarArgs >> k & 1u) && !args[static_cast<size_t>(k)]->scalar)
                return Fail(argAt[static_cast<size_t>(k)], "周期参数须为常数或参数");
        --m_depth;
        if (!Advance())
            return nullptr;
        NodePtr n = Make(NK::Call, f.fn, std::move(args), at);
        // A call gives a series even over constants, so ABS(5) cannot serve as a period. CallVal
        // keeps to this by always returning a series.
        if (n)
            n->scalar = false;
        return n;
    }

    Lexer m_lex;
    LangError& m_err;
    const TextRecordFn& m_texts;
    Token m_tok, m_pending;
    bool m_hasPending = false;
    std::vector<std::string> m_params;
    std::map<std::string, int> m_vars;
    // Only the presence of a key counts: a variable listed here is constant.
    std::map<int, bool> m_scalarVars;
    int m_depth = 0;
    bool m_usesCapital = false;
};

} // namespace

// Expects the name in upper case. Function names are missing on purpose: a function is recognised
// by the bracket after it, so a name like MA stays free for lines.
bool IsReservedName(const std::string& upper)
{
    if (FindData(upper) >= 0 || upper == "AND" || upper == "OR" || upper == "NOT")
        return true;
    for (const StyleName& s : kLangStyles)
        if (upper == s.name)
            return true;
    // COLORK or COLORS are names; COLOR0000FF and LINETHICK2 are attributes.
    LangLine probe;
    return LangAttribute(upper, probe);
}

namespace {

// Gives series subexpressions written more than once one memo slot, so a
// run computes each once (HHV(H,N) in both halves of a ratio).
int LangShapeOf(Node& x, std::map<std::string, int>& shapes, std::vector<std::vector<Node*>>& uses)
{
    // The key is the node's own content plus the numbers of its arguments' shapes. Equal subtrees
    // thus get equal keys without comparing whole trees.
    std::string key = std::to_string(static_cast<int>(x.kind)) + ':' + std::to_string(x.op) + ':'
        + std::to_string(x.index) + ':';
    // The number enters by its bits, so two constants are equal only when they are exactly the
    // same value; a decimal rendering could merge close ones.
    uint64_t bits;
    std::memcpy(&bits, &x.number, sizeof bits);
    key += std::to_string(bits);
    for (auto& a : x.args)
        key += ',' + std::to_string(LangShapeOf(*a, shapes, uses));
    // A new shape takes the next free number; a known one keeps the number it had.
    const auto it = shapes.emplace(key, static_cast<int>(shapes.size())).first;
    if (static_cast<size_t>(it->second) >= uses.size())
        uses.resize(static_cast<size_t>(it->second) + 1);
    // Only operators and calls over series are worth a slot. Constants cost nothing, fields are
    // cached in m_data and variables are held in vars.
    if (!x.scalar && (x.kind == NK::Call || x.kind == NK::Bin || x.kind == NK::Neg || x.kind == NK::Not))
        uses[static_cast<size_t>(it->second)].push_back(&x);
    return it->second;
}

// Shapes are collected over all statements, so a subexpression is shared between different lines
// as well. That is valid since no variable changes its value within a run.
void ShareSubexpressions(FormulaProgram::Impl::Code& impl)
{
    std::map<std::string, int> shapes;
    std::vector<std::vector<Node*>> uses;
    for (auto& st : impl.stmts)
        LangShapeOf(*st.expr, shapes, uses);
    impl.shareCount = 0;
    // A shape used once gets no slot, because remembering it would keep its buffer from going back
    // to the pool early.
    for (auto& nodes : uses)
        if (nodes.size() > 1) {
            for (Node* n : nodes)
                n->share = impl.shareCount;
            ++impl.shareCount;
        }
}

} // namespace

FormulaProgram::FormulaProgram() = default;
FormulaProgram::~FormulaProgram() = default;

bool FormulaProgram::Compile(const std::string& text, const std::vector<std::string>& params, LangError& error,
    const TextRecordFn& texts)
{
    // The old program is dropped before anything is checked, so a failed compile leaves no lines
    // and nothing to run.
    m_impl.reset();
    m_lines.clear();
    error = LangError{};
    if (text.size() > kMaxTextBytes) {
        error = {1, 1, "公式太长"};
        return false;
    }
    if (params.size() > CALC_MAX_PARAMS) {
        error = {1, 1, "参数超过6个"};
        return false;
    }
    auto code = std::make_shared<Impl::Code>();
    std::vector<LangLine> lines;
    Parser parser(text, params, error, texts);
    if (!parser.Program(*code, lines)) {
        // Callers can rely on a message and a 1-based place after every failure.
        if (error.text.empty())
            error.text = "语法错误";
        if (error.line <= 0)
            error.line = 1;
        if (error.column <= 0)
            error.column = 1;
        return false;
    }
    // Must run while the code can still be written; once it is stored in m_impl it is const.
    ShareSubexpressions(*code);
    m_impl = std::make_unique<Impl>();
    m_impl->code = std::move(code);
    m_lines = std::move(lines);
    return true;
}

// True as soon as CAPITAL is read anywhere in the formula, even in a variable no line uses; false
// when nothing is compiled.
bool FormulaProgram::UsesCapital() const { return m_impl && m_impl->code->usesCapital; }

void FormulaProgram::ShareCompiled(const FormulaProgram& other)
{
    // Without this test the reset below would destroy the very code that is to be shared.
    if (&other == this)
        return;
    m_lines = other.m_lines;
    m_impl.reset();
    if (other.m_impl) {
        // A new Impl means a pool of its own: the statements are common to both programs, the
        // buffers of their runs are not.
        m_impl = std::make_unique<Impl>();
        m_impl->code = other.m_impl->code;
    }
}

namespace {

// Evaluation over one load of bars. Series come from the program's pool and
// go back to it when their last reader is done, so a run over long series
// pages nothing in anew; a subexpression written twice is computed once.
class Evaluator {
public:
    Evaluator(const CalcBarRecord* bars, int n, const double* p, FormulaProgram::Impl& impl)
        : m_bars(bars), m_n(n > 0 ? n : 0), m_p(p), m_impl(impl), m_memo(static_cast<size_t>(impl.code->shareCount))
    {
    }

    // Indexed by Stmt::var. Run sizes it before the first Eval, and storing a Val shares its
    // series rather than copying it.
    std::vector<Val> vars;

    Val Eval(const Node& x)
    {
        // A slot belongs only to nodes that give a series, so a null v means "not computed yet".
        if (x.share >= 0 && m_memo[static_cast<size_t>(x.share)].v)
            return m_memo[static_cast<size_t>(x.share)];
        Val v = Compute(x);
        if (x.share >= 0)
            m_memo[static_cast<size_t>(x.share)] = v;
        return v;
    }

    // The series of a line: n values, or 6n + 1 for a drawing function.
    void Line(const Val& v, Series& out) const
    {
        if (v.Scalar())
            out.assign(static_cast<size_t>(m_n), v.s);
        else
            out.assign(v.v->begin(), v.v->end());
    }

private:
    static Val Constant(double s)
    {
        Val v;
        v.s = s;
        return v;
    }

    // A series of size values from the pool; its contents are left as they were.
    Val Fresh(size_t size, double*& data)
    {
        auto& pool = m_impl.pool;
        Series* s;
        if (pool.free.empty()) {
            pool.all.push_back(std::make_unique<Series>());
            s = pool.all.back().get();
        } else {
            // The buffer returned last is taken first, which keeps a run on few buffers.
            s = pool.free.back();
            pool.free.pop_back();
        }
        // A reused buffer keeps old numbers, so whoever asks for it must write every element.
        s->resize(size);
        data = s->data();
        Val v;
        FormulaProgram::Impl* impl = &m_impl;
        // The deleter does not free the series but puts it on the free list, since pool.all owns
        // it. Every Val must therefore be gone before the pool is cleared or destroyed.
        v.v = std::shared_ptr<const Series>(s, [impl](const Series* done) {
            impl->pool.free.push_back(const_cast<Series*>(done));
        });
        return v;
    }

    Val Filled(double value)
    {
        double* d;
        Val v = Fresh(static_cast<size_t>(m_n), d);
        std::fill(d, d + m_n, value);
        return v;
    }

    // A constant as a series, or the series itself.
    Val AsSeries(const Val& v) { return v.Scalar() ? Filled(v.s) : v; }

    Val Compute(const Node& x)
    {
        switch (x.kind) {
        case NK::Num: return Constant(x.number);
        // Without parameter values every parameter is "no value", which makes the functions that
        // take it as a period give "no value" as well.
        case NK::Param: return Constant(m_p ? m_p[x.index] : kLangNaN);
        case NK::Data: return DataVal(x.index);
        case NK::Var: return vars[static_cast<size_t>(x.index)];
        case NK::Neg: return Map1(Eval(*x.args[0]), [](double a) { return -a; });
        case NK::Not: return Map1(Eval(*x.args[0]), [](double a) { return Truth(a) ? 0.0 : 1.0; });
        case NK::Bin: return BinaryVal(x);
        case NK::Call: return CallVal(x);
        }
        return Constant(kLangNaN);
    }

    Val DataVal(int field)
    {
        // The capital stands behind the six parameter places, so the array passed to Run needs
        // seven values when the formula reads it.
        if (field == D_CAPITAL)
            return Constant(m_p ? m_p[CALC_MAX_PARAMS] : 0);
        // Each field is unpacked once per run, however often the formula names it.
        if (m_data[field].v)
            return m_data[field];
        double* s;
        Val out = Fresh(static_cast<size_t>(m_n), s);
        // The records are packed to 35 bytes, with open at offset 7, so the fields are not
        // aligned. They are copied out with memcpy instead of being read through a typed pointer.
        const auto* base = reinterpret_cast<const unsigned char*>(m_bars);
        size_t offset = offsetof(CalcBarRecord, close);
        switch (field) {
        case D_OPEN: offset = offsetof(CalcBarRecord, open); break;
        case D_HIGH: offset = offsetof(CalcBarRecord, high); break;
        case D_LOW: offset = offsetof(CalcBarRecord, low); break;
        case D_AMOUNT: offset = offsetof(CalcBarRecord, amount); break;
        case D_VOL: offset = offsetof(CalcBarRecord, volume); break;
        case D_ADVANCE: offset = offsetof(CalcBarRecord, rising); break;
        case D_DECLINE: offset = offsetof(CalcBarRecord, falling); break;
        default: break;
        }
        const unsigned char* r = base + offset;
        if (field == D_VOL) {
            for (int i = 0; i < m_n; ++i, r += sizeof(CalcBarRecord)) {
                int32_t v;
                std::memcpy(&v, r, 4);
                s[i] = v;
            }
        } else if (field == D_ADVANCE || field == D_DECLINE) {
            for (int i = 0; i < m_n; ++i, r += sizeof(CalcBarRecord)) {
                int16_t v;
                std::memcpy(&v, r, 2);
                s[i] = v;
            }
        } else {
            for (int i = 0; i < m_n; ++i, r += sizeof(CalcBarRecord)) {
                float f;
                std::memcpy(&f, r, 4);
                // Infinities in the bars become "no value" here, so they do not enter the sums.
                s[i] = std::isfinite(f) ? f : kLangNaN;
            }
        }
        m_data[field] = out;
        return out;
    }

    template <typename F> Val Map1(const Val& a, F f)
    {
        // A constant stays a constant, as the parser promised for this node; a negative parameter
        // is still readable as a single number.
        if (a.Scalar())
            return Constant(f(a.s));
        double* out;
        const size_t size = a.v->size();
        const double* x = a.v->data();
        Val v = Fresh(size, out);
        for (size_t i = 0; i < size; ++i)
            out[i] = f(x[i]);
        return v;
    }

    template <typename F> Val Map2(const Val& a, const Val& b, F f)
    {
        // Two constants give a constant again. A period like N*2 depends on this, since CallVal
        // reads only its s.
        if (a.Scalar() && b.Scalar())
            return Constant(f(a.s, b.s));
        double* out;
        Val v = Fresh(static_cast<size_t>(m_n), out);
        // The three loops separate the cases once, outside, so that no bar has to ask whether an
        // operand is a constant.
        if (!a.Scalar() && !b.Scalar()) {
            const double *x = a.v->data(), *y = b.v->data();
            for (int i = 0; i < m_n; ++i)
                out[i] = f(x[i], y[i]);
        } else if (a.Scalar()) {
            const double *y = b.v->data(), s = a.s;
            for (int i = 0; i < m_n; ++i)
                out[i] = f(s, y[i]);
        } else {
            const double *x = a.v->data(), s = b.s;
            for (int i = 0; i < m_n; ++i)
                out[i] = f(x[i], s);
        }
        return v;
    }

    Val BinaryVal(const Node& x)
    {
        const Val a = Eval(*x.args[0]), b = Eval(*x.args[1]);
        // Comparisons with no value are false; arithmetic keeps no value.
        switch (x.op) {
        case B_ADD: return Map2(a, b, [](double p, double q) { return p + q; });
        case B_SUB: return Map2(a, b, [](double p, double q) { return p - q; });
        case B_MUL: return Map2(a, b, [](double p, double q) { return p * q; });
        // Division by zero gives "no value" rather than an infinity, for 0/0 and 5/0 alike.
        case B_DIV: return Map2(a, b, [](double p, double q) { return q == 0 ? kLangNaN : p / q; });
        case B_GT: return Map2(a, b, [](double p, double q) { return p > q ? 1.0 : 0.0; });
        case B_LT: return Map2(a, b, [](double p, double q) { return p < q ? 1.0 : 0.0; });
        case B_GE: return Map2(a, b, [](double p, double q) { return p >= q ? 1.0 : 0.0; });
        case B_LE: return Map2(a, b, [](double p, double q) { return p <= q ? 1.0 : 0.0; });
        case B_EQ: return Map2(a, b, [](double p, double q) { return p == q ? 1.0 : 0.0; });
        // Unlike the other comparisons, != is true for NaN in C++, so missing values need their
        // own test to come out false.
        case B_NE: return Map2(a, b, [](double p, double q) { return !std::isnan(p) && !std::isnan(q) && p != q ? 1.0 : 0.0; });
        case B_AND: return Map2(a, b, [](double p, double q) { return Truth(p) && Truth(q) ? 1.0 : 0.0; });
        default: return Map2(a, b, [](double p, double q) { return Truth(p) || Truth(q) ? 1.0 : 0.0; });
        }
    }

    Val CallVal(const Node& x)
    {
        // All arguments are evaluated before the function is chosen, so IF computes both of its
        // branches in full.
        std::vector<Val> a;
        a.reserve(x.args.size());
        for (const auto& arg : x.args)
            a.push_back(Eval(*arg));
        const size_t n = static_cast<size_t>(m_n);
        double* out = nullptr;
        switch (x.op) {
        case F_REF: {
            Val v = Fresh(n, out);
            const Val src = AsSeries(a[0]);
            const double* s = src.v->data();
            if (a[1].Scalar()) {
                // The distance is never negative, so REF cannot look ahead. REF(C,1) gives bar 5
                // the close of bar 4, and bar 0 has no value.
                const int k = PeriodArg(a[1].s);
                for (size_t i = 0; i < n; ++i)
                    out[i] = k >= 0 && static_cast<size_t>(k) <= i ? s[i - static_cast<size_t>(k)] : kLangNaN;
            } else {
                for (size_t i = 0; i < n; ++i) {
                    const int k = PeriodArg(a[1].At(i));
                    out[i] = k >= 0 && static_cast<size_t>(k) <= i ? s[i - static_cast<size_t>(k)] : kLangNaN;
                }
            }
            return v;
        }
        case F_MA: return Smoothed(a[0], PeriodArg(a[1].s), 0, false);
        case F_EMA: {
            const int p = PeriodArg(a[1].s);
            // N + 1 and 2 are the weights of the common form: EMA(X,9) passes 10 and 2, giving 0.2
            // for the new value and 0.8 for the old average. A period below 1 passes 0, which
            // means no values.
            return Smoothed(a[0], p >= 1 ? p + 1 : 0, 2, true);
        }
        case F_SMA: {
            const int p = PeriodArg(a[1].s), m = PeriodArg(a[2].s);
            // The weight M must lie in 1..N, otherwise the old average would get a negative
            // factor; such calls give no values.
            return Smoothed(a[0], m >= 1 && m <= p ? p : 0, m, true);
        }
        case F_SUM:
        case F_COUNT: {
            Val v = Fresh(n, out);
            const Val src = AsSeries(a[0]);
            Rolling(src.v->data(), n, PeriodArg(a[1].s), x.op == F_COUNT, out);
            return v;
        }
        case F_HHV:
        case F_LLV: {
            Val v = Fresh(n, out);
            const Val src = AsSeries(a[0]);
            const int p = PeriodArg(a[1].s);
            const double* data = src.v->data();
            // The block method compares with plain max and min, which do not handle NaN, so it is
            // used only when nothing is missing. Period 0 and data with gaps go to Extreme.
            if (p >= 1 && std::none_of(data, data + n, [](double d) { return std::isnan(d); })) {
                double *g, *h;
                const Val gv = Fresh(n, g), hv = Fresh(n, h);
                if (x.op == F_HHV)
                    BlockExtreme(data, n, static_cast<size_t>(p), g, h, out, [](double l, double r) { return std::max(l, r); });
                else
                    BlockExtreme(data, n, static_cast<size_t>(p), g, h, out, [](double l, double r) { return std::min(l, r); });
            } else {
                Extreme(data, n, p, x.op == F_HHV, out);
            }
            return v;
        }
        case F_STD:
        case F_AVEDEV: {
            Val v = Fresh(n, out);
            const Val src = AsSeries(a[0]);
            const Series r = x.op == F_STD ? Deviation(*src.v, PeriodArg(a[1].s)) : AveDev(*src.v, PeriodArg(a[1].s));
            std::copy(r.begin(), r.end(), out);
            return v;
        }
        case F_CROSS: {
            Val v = Fresh(n, out);
            // The first bar has no predecessor, so whether it crosses is unknown. The comparisons
            // below are strict: equal values count as neither under nor over.
            if (n)
                out[0] = kLangNaN;
            for (size_t i = 1; i < n; ++i) {
                const double a0 = a[0].At(i - 1), b0 = a[1].At(i - 1), a1 = a[0].At(i), b1 = a[1].At(i);
                out[i] = std::isnan(a0) || std::isnan(b0) || std::isnan(a1) || std::isnan(b1) ? kLangNaN
                    : a0 < b0 && a1 > b1                                                     ? 1
                                                                                             : 0;
            }
            return v;
        }
        case F_IF: {
            Val v = Fresh(n, out);
            const Val c = AsSeries(a[0]), t = AsSeries(a[1]), f = AsSeries(a[2]);
            const double *cp = c.v->data(), *tp = t.v->data(), *fp = f.v->data();
            // A missing condition counts as false and selects the third argument.
            for (size_t i = 0; i < n; ++i)
                out[i] = Truth(cp[i]) ? tp[i] : fp[i];
            return v;
        }
        // AsSeries is needed since a call counts as a series for the parser and the memo, while
        // Map1 over a constant gives a constant.
        case F_ABS: return AsSeries(Map1(a[0], [](double v) { return std::fabs(v); }));
        case F_MAX:
            return AsSeries(Map2(a[0], a[1], [](double p, double q) { return std::isnan(p) || std::isnan(q) ? kLangNaN : std::max(p, q); }));
        case F_MIN:
            return AsSeries(Map2(a[0], a[1], [](double p, double q) { return std::isnan(p) || std::isnan(q) ? kLangNaN : std::min(p, q); }));
        case F_BARSLAST: {
            Val v = Fresh(n, out);
            // No value until the first true bar; on a true bar itself the distance is 0.
            long last = -1;
            for (size_t i = 0; i < n; ++i) {
                if (Truth(a[0].At(i)))
                    last = static_cast<long>(i);
                out[i] = last >= 0 ? static_cast<double>(static_cast<long>(i) - last) : kLangNaN;
            }
            return v;
        }
        case F_DMA: {
            Val v = Fresh(n, out);
            double y = kLangNaN;
            for (size_t i = 0; i < n; ++i) {
                const double s = a[0].At(i), w = a[1].At(i);
                if (!std::isnan(s) && !std::isnan(w))
                    y = std::isnan(y) ? s : w * s + (1 - w) * y;
                // On a bar with a missing value or weight the last average is repeated. The first
                // complete bar starts it: with y = 10, value 14 and weight 0.25 the next is 0.25 *
                // 14 + 0.75 * 10 = 11.
                out[i] = y;
            }
            return v;
        }
        case F_SAR: {
            const double step = a[0].s, limit = a[1].s;
            // Written as a negated test so that a missing step is caught as well.
            if (!(step > 0) || std::isnan(limit))
                return Filled(kLangNaN);
            // The arguments are percentages: SAR(2,20) passes 0.02 and 0.2. The limit is raised to
            // the step when it is smaller. High and low come from the bars, not from an argument.
            const Series s = Sar(m_bars, m_n, step / 100, std::max(step, limit) / 100);
            Val v = Fresh(n, out);
            std::copy(s.begin(), s.end(), out);
            return v;
        }
        default: {
            // Drawing functions: argument k at k x n, the marker at 6n.
            Val v = Fresh(6 * n + 1, out);
            std::fill(out, out + 6 * n, kLangNaN);
            // With 100 bars, argument 2 of bar 7 stands at 207 and the marker at 600, 2 for
            // STICKLINE. Places of arguments a function does not have stay "no value", and a
            // constant argument is repeated for each bar.
            for (size_t k = 0; k < a.size() && k < 6; ++k)
                for (size_t i = 0; i < n; ++i)
                    out[k * n + i] = a[k].At(i);
            int marker = 1;
            for (const FnInfo& f : kLangFns)
                if (f.fn == x.op)
                    marker = f.marker;
            out[6 * n] = marker;
            return v;
        }
        }
    }

    // MA (weighted false: a plain average of N values, none missing) or the
    // weighted average y = (m x + (N - m) y') / N seeded with the first value
    // (EMA is N + 1 and 2); no value for N below 1.
    Val Smoothed(const Val& xv, int p, int m, bool weighted)
    {
        const size_t n = static_cast<size_t>(m_n);
        double* y;
        Val v = Fresh(n, y);
        if (p < 1) {
            std::fill(y, y + n, kLangNaN);
            return v;
        }
        const Val src = AsSeries(xv);
        const double* x = src.v->data();
        if (weighted) {
            // Weights as factors: the chain from bar to bar has no division.
            const double a = double(m) / p, b = double(p - m) / p;
            size_t i = 0;
            // Missing values at the start are passed on; the average begins with the first real
            // value instead of zero.
            while (i < n && std::isnan(x[i]))
                y[i++] = kLangNaN;
            if (i == n)
                return v;
            double prev = x[i];
            y[i++] = prev;
            for (; i < n; ++i) {
                const double xi = x[i];
                if (std::isnan(xi)) {
                    // A gap gives no value on its own bar but leaves prev alone, so the average
                    // goes on from where it stood.
                    y[i] = kLangNaN;
                    continue;
                }
                prev = a * xi + b * prev;
                y[i] = prev;
            }
            return v;
        }
        const size_t N = static_cast<size_t>(p);
        WindowSum sum(N);
        for (size_t i = 0; i < n; ++i) {
            // Each step adds the new value and, once the window is full, names the one that leaves
            // it, so the work per bar does not grow with N.
            sum.Step(x[i], i >= N, i >= N ? x[i - N] : 0);
            y[i] = i + 1 >= N && sum.Whole() ? sum.Mean() : kLangNaN;
        }
        return v;
    }

    // SUM (N 0: from the first value) or COUNT of true bars (N 0: from the
    // first bar); N bars needed otherwise.
    static void Rolling(const double* x, size_t n, int p, bool count, double* out)
    {
        std::fill(out, out + n, kLangNaN);
        if (p < 0)
            return;
        // COUNT turns a missing value into 0, so gaps never leave its windows without a result,
        // whereas SUM needs N real values.
        auto term = [count](double v) { return count ? (Truth(v) ? 1.0 : 0.0) : v; };
        if (p == 0) {
            double sum = 0;
            // COUNT has a result from bar 0 on, even if it is 0; SUM waits for its first real
            // value and repeats the sum over later gaps.
            bool started = count;
            for (size_t i = 0; i < n; ++i) {
                const double v = term(x[i]);
                if (!std::isnan(v)) {
                    sum += v;
                    started = true;
                }
                if (started)
                    out[i] = sum;
            }
            return;
        }
        const size_t N = static_cast<size_t>(p);
        WindowSum sum(N);
        for (size_t i = 0; i < n; ++i) {
            sum.Step(term(x[i]), i >= N, i >= N ? term(x[i - N]) : 0);
            if (i + 1 >= N && sum.Whole())
                out[i] = sum.Sum();
        }
    }

    // HHV or LLV over N bars of whole data in three passes: the best so far
    // within each block of N bars (g) and from each bar to its block's end
    // (h); a window spans at most two blocks.
    template <typename Best>
    static void BlockExtreme(const double* x, size_t n, size_t N, double* g, double* h, double* out, Best best)
    {
        // The last block may be shorter than N. Each pass touches every bar once, so the cost does
        // not depend on N.
        for (size_t start = 0; start < n; start += N) {
            const size_t end = std::min(n, start + N);
            g[start] = x[start];
            for (size_t i = start + 1; i < end; ++i)
                g[i] = best(g[i - 1], x[i]);
            h[end - 1] = x[end - 1];
            for (size_t i = end - 1; i-- > start;)
                h[i] = best(h[i + 1], x[i]);
        }
        for (size_t i = 0; i + 1 < N && i < n; ++i)
            out[i] = kLangNaN;
        // With N = 3, bar 4 needs bars 2 to 4: h[2] covers bar 2 to the end of its block 0..2, and
        // g[4] covers bars 3 and 4 of the next block. For bar 5 both halves cover 3..5, which is
        // harmless for a maximum.
        for (size_t i = N - 1; i < n; ++i)
            out[i] = best(h[i + 1 - N], g[i]);
    }

    // HHV and LLV over N bars (N 0: from the first bar), no values skipped.
    static void Extreme(const double* x, size_t n, int p, bool high, double* out)
    {
        std::fill(out, out + n, kLangNaN);
        if (p < 0)
            return;
        if (p == 0) {
            double best = kLangNaN;
            for (size_t i = 0; i < n; ++i) {
                // Missing bars are passed over, so the best so far is repeated on them; before the
                // first real value there is none.
                if (!std::isnan(x[i]) && (std::isnan(best) || (high ? x[i] > best : x[i] < best)))
                    best = x[i];
                out[i] = best;
            }
            return;
        }
        const size_t N = static_cast<size_t>(p);
        const bool whole = std::none_of(x, x + n, [](double v) { return std::isnan(v); });
        if (N <= 16 && whole) {
            // Short windows of whole data: a plain scan the compiler widens.
            for (size_t i = N - 1; i < n; ++i) {
                const double* w = x + (i + 1 - N);
                double best = w[0];
                for (size_t j = 1; j < N; ++j)
                    best = high ? std::max(best, w[j]) : std::min(best, w[j]);
                out[i] = best;
            }
            return;
        }
        if (N <= 16) {
            // Short windows: a plain scan beats the queue.
            for (size_t i = N - 1; i < n; ++i) {
                // Stays "no value" when the whole window is missing; otherwise the real values
                // alone decide.
                double best = kLangNaN;
                for (size_t j = i + 1 - N; j <= i; ++j)
                    if (!std::isnan(x[j]) && (std::isnan(best) || (high ? x[j] > best : x[j] < best)))
                        best = x[j];
                out[i] = best;
            }
            return;
        }
        std::deque<size_t> q; // indexes of candidates, best first
        // Equal values count as better, so the newer one replaces the older: it stays in the
        // window longer and the queue stays short.
        auto better = [high](double a, double b) { return high ? a >= b : a <= b; };
        for (size_t i = 0; i < n; ++i) {
            if (!std::isnan(x[i])) {
                // Candidates that the new value beats can never win again, since they also leave
                // the window earlier. What remains is ordered, with the best at the front.
                while (!q.empty() && better(x[i], x[q.back()]))
                    q.pop_back();
                q.push_back(i);
            }
            // The front has left the window of the last N bars; only the front can be the oldest
            // index.
            while (!q.empty() && q.front() + N <= i)
                q.pop_front();
            if (i + 1 >= N && !q.empty())
                out[i] = x[q.front()];
        }
    }

    // The sample deviation over N bars, no value when one is missing. Of a
    // single value it is 0/0, which has no value as any division by zero.
    static Series Deviation(const Series& x, int p)
    {
        const size_t n = x.size();
        Series out(n, kLangNaN);
        if (p < 2)
            return out;
        const size_t N = static_cast<size_t>(p);
        const double divisor = p - 1;
        const Series mean = Ma(x, p);
        // Short windows are summed afresh around their own mean, which adds up no rounding errors
        // from bar to bar. The values 2, 4, 6 give 4 + 0 + 4 = 8, divided by 2 is 4, and the root
        // is 2.
        if (N <= 256) {
            for (size_t i = N - 1; i < n; ++i) {
                if (std::isnan(mean[i]))
                    continue;
                double s = 0;
                for (size_t j = i + 1 - N; j <= i; ++j)
                    s += (x[j] - mean[i]) * (x[j] - mean[i]);
                out[i] = std::sqrt(s / divisor);
            }
            return out;
        }
        // Long windows: running sums about a shift keep it linear; a window
        // of equal values deviates by exactly 0, not by the root of what the
        // two sums failed to cancel.
        double shift = 0;
        // The first real value serves as shift. Taking it off keeps the squares small when the
        // values lie far from zero but close together.
        for (double v : x)
            if (!std::isnan(v)) {
                shift = v;
                break;
            }
        WindowSum s1(N), s2(N);
        for (size_t i = 0; i < n; ++i) {
            const double v = x[i] - shift, w = i >= N ? x[i - N] - shift : 0;
            s1.Step(v, i >= N, w);
            // A missing value is missing in both sums alike, so asking s1 whether the window is
            // whole is enough.
            s2.Step(v * v, i >= N, w * w);
            if (i + 1 >= N && s1.Whole()) {
                const double sum = s1.Sum();
                // Uses sum of squares minus squared sum over N. Rounding can push that slightly
                // below zero, where sqrt would give NaN, hence the max.
                out[i] = s1.Flat() ? 0 : std::sqrt(std::max(0.0, (s2.Sum() - sum * sum / p) / divisor));
            }
        }
        return out;
    }

    // The mean absolute deviation from the window's mean over N bars.
    static Series AveDev(const Series& x, int p)
    {
        const size_t n = x.size();
        Series out(n, kLangNaN);
        if (p < 1)
            return out;
        const size_t N = static_cast<size_t>(p);
        const Series mean = Ma(x, p);
        if (N <= 256) {
            for (size_t i = N - 1; i < n; ++i) {
                if (std::isnan(mean[i]))
                    continue;
                double s = 0;
                for (size_t j = i + 1 - N; j <= i; ++j)
                    s += std::fabs(x[j] - mean[i]);
                out[i] = s / p;
            }
            return out;
        }
        // Long windows: counts and sums of the window's values by rank
        // (Fenwick trees) give the parts below and above the mean.
        std::vector<double> sorted;
        for (double v : x)
            if (!std::isnan(v))
                sorted.push_back(v);
        std::sort(sorted.begin(), sorted.end());
        // Ranks are positions in the list of distinct values, so equal values share one place in
        // the trees.
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        const size_t m = sorted.size();
        std::vector<double> cnt(m + 1, 0), sum(m + 1, 0);
        auto add = [&](double v, double sign) {
            // k & (~k + 1) is the lowest set bit of k. Adding it climbs to the next tree node that
            // covers this rank; below takes it off to walk a prefix. Ranks start at 1, as the loop
            // would never leave 0.
            for (size_t k = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin()) + 1;
                 k <= m; k += k & (~k + 1)) {
                cnt[k] += sign;
                sum[k] += sign * v;
            }
        };
        auto below = [&](double v, double& c, double& s) { // values <= v
            c = s = 0;
            for (size_t k = static_cast<size_t>(std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
                 k > 0; k -= k & (~k + 1)) {
                c += cnt[k];
                s += sum[k];
            }
        };
        WindowSum total(N);
        for (size_t i = 0; i < n; ++i) {
            if (!std::isnan(x[i]))
                add(x[i], 1);
            // Removes what the same call added N bars earlier, so the trees hold just the real
            // values of the current window.
            if (i >= N && !std::isnan(x[i - N]))
                add(x[i - N], -1);
            total.Step(x[i], i >= N, i >= N ? x[i - N] : 0);
            if (i + 1 >= N && !std::isnan(mean[i])) {
                if (total.Flat()) {
                    out[i] = 0;
                    continue;
                }
                double c, s;
                below(mean[i], c, s);
                const double m0 = mean[i];
                // c values with the sum s are not above the mean, the other p - c are. For a
                // window 1, 2, 6 with mean 3: c = 2 and s = 3 give 6 - 3 = 3 below, 9 - 3 - 3 * 1
                // = 3 above, together 6 / 3 = 2.
                out[i] = ((m0 * c - s) + ((total.Sum() - s) - m0 * (p - c))) / p;
            }
        }
        return out;
    }

    const CalcBarRecord* m_bars;
    int m_n;
    const double* m_p;
    FormulaProgram::Impl& m_impl;
    // One place per shared subexpression. The evaluator lives for a single run, so nothing
    // remembered here outlasts its bars.
    std::vector<Val> m_memo;
    Val m_data[D_COUNT];
};

} // namespace

void FormulaProgram::Run(const CalcBarRecord* bars, int n, const double* p, std::vector<Series>& out) const
{
    // The list only grows, so storage from earlier runs is kept; entries beyond this formula's
    // lines are left untouched.
    if (out.size() < m_lines.size())
        out.resize(m_lines.size());
    // Without bars each line still gets n missing values. Drawing lines also have n values here,
    // not 6n + 1.
    if (!m_impl || !bars || n <= 0) {
        for (size_t l = 0; l < m_lines.size(); ++l)
            out[l].assign(static_cast<size_t>(std::max(n, 0)), kLangNaN);
        return;
    }
    {
        // The evaluator and the lines live in this inner block so that all their Vals are released
        // before the pool is measured and perhaps replaced below; their deleters write to its free
        // list.
        Evaluator ev(bars, n, p, *m_impl);
        ev.vars.resize(static_cast<size_t>(m_impl->code->varCount));
        std::vector<Val> lines(m_lines.size());
        for (const Impl::Stmt& st : m_impl->code->stmts) {
            // A named line gives its value to both the output and the variable; they share one
            // series.
            Val v = ev.Eval(*st.expr);
            if (st.line >= 0)
                lines[static_cast<size_t>(st.line)] = v;
            if (st.var >= 0)
                ev.vars[static_cast<size_t>(st.var)] = std::move(v);
        }
        // The run is over: each line takes its series' storage instead of a
        // copy (the pool gets the line's old storage back in exchange).
        std::vector<const Series*> taken;
        for (size_t l = 0; l < lines.size(); ++l) {
            const Val& v = lines[l];
            if (v.Scalar()) {
                out[l].assign(static_cast<size_t>(n), v.s);
                continue;
            }
            const auto before = std::find(taken.begin(), taken.end(), v.v.get());
            if (before != taken.end()) {
                out[l] = out[static_cast<size_t>(before - taken.begin())];
                taken.push_back(nullptr);
                continue;
            }
            std::swap(out[l], const_cast<Series&>(*v.v));
            taken.push_back(v.v.get());
        }
    }
    // The buffers stay for the next run, unless a much longer load left
    // them or they grew past a bound.
    size_t kept = 0, widest = 0;
    // Capacity is measured rather than size, since a buffer shrunk for a short load still occupies
    // its full memory.
    for (const auto& b : m_impl->pool.all) {
        kept += b->capacity() * sizeof(double);
        widest = std::max(widest, b->capacity());
    }
    // The limits are 512 MB in all, or one buffer over four times the longest series this run can
    // need. With 1000 bars a drawing series has 6001 values, so buffers above 24004 values cause
    // the whole pool to be dropped; the next run then allocates anew.
    if (kept > (size_t(512) << 20) || widest > 4 * (6 * static_cast<size_t>(n) + 1))
        m_impl->pool = Impl::Pool{};
}

} // namespace qalcen
