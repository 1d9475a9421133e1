/*
 * Computes the value of an arithmetic expression while parsing it, with a table-driven
 * shift-reduce parser. Evaluate runs the loop: NextToken cuts the text into tokens, kAction says
 * whether to shift, reduce or stop, and Reduce replaces the top stack entries by their result,
 * calling ApplyFunction for named functions. Position, current token, stack and error state live
 * in the object; Evaluate resets them, so it can be called again. A value is published only when
 * the text was accepted without an error.
 */
#include "terminal/lists/ExprEvaluator.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Parser columns of the tokens the grammar knows.
enum Column { ColPlus, ColMinus, ColTimes, ColDivide, ColPower, ColOpen, ColClose, ColNumber, ColFunction, ColEnd, ColMod, ColumnCount };

// Grammar (S' -> E):
//   1 E -> E + T    2 E -> E - T    3 E -> T
//   4 T -> T * P    5 T -> T / P    6 T -> H
//   7 H -> H MOD P  8 H -> P
//   9 P -> S ^ P   10 P -> S
//  11 S -> F       12 S -> - NUM   13 S -> - FUNC ( E )
//  14 F -> NUM     15 F -> ( E )   16 F -> FUNC ( E )
// The tables are the SLR(1) automaton of that grammar. Action: 0 error,
// n > 0 shift to state n - 1, -r reduce by rule r, kAccept accept.
enum Nonterminal { NtE, NtT, NtH, NtP, NtS, NtF, NonterminalCount };

// Larger than the highest shift code, 33, so the two cannot be confused. Evaluate has to test for
// it before testing for a positive action.
constexpr int kAccept = 1000;
constexpr int kStates = 33;

// Precedence comes from these rows. In 1+2*3 the parser stands in state 24 after 1+2; the star
// there means shift, so rule 4 makes 6 before rule 1 adds 1. Powers group to the right: 2^3^2 is
// 2^9. MOD binds to its left operand before a following star, so 7 MOD 3*2 is 2, but state 26 has
// no action for MOD and 2*7 MOD 3 is a syntax error.
constexpr int16_t kAction[kStates][ColumnCount] = {
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 0
    {0, 0, 0, 0, 0, 0, 0, 12, 13, 0, 0},                  // 1: after unary minus
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 2
    {-14, -14, -14, -14, -14, 0, -14, 0, 0, -14, -14},    // 3
    {0, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0},                   // 4: after a function name
    {16, 17, 0, 0, 0, 0, 0, 0, 0, kAccept, 0},            // 5
    {-3, -3, 18, 19, 0, 0, -3, 0, 0, -3, 0},              // 6
    {-6, -6, -6, -6, 0, 0, -6, 0, 0, -6, 20},             // 7
    {-8, -8, -8, -8, 0, 0, -8, 0, 0, -8, -8},             // 8
    {-10, -10, -10, -10, 21, 0, -10, 0, 0, -10, -10},     // 9
    {-11, -11, -11, -11, -11, 0, -11, 0, 0, -11, -11},    // 10
    {-12, -12, -12, -12, -12, 0, -12, 0, 0, -12, -12},    // 11
    {0, 0, 0, 0, 0, 22, 0, 0, 0, 0, 0},                   // 12
    {16, 17, 0, 0, 0, 0, 23, 0, 0, 0, 0},                 // 13
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 14
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 15
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 16
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 17
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 18
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 19
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 20
    {0, 2, 0, 0, 0, 3, 0, 4, 5, 0, 0},                    // 21
    {-15, -15, -15, -15, -15, 0, -15, 0, 0, -15, -15},    // 22
    {16, 17, 0, 0, 0, 0, 32, 0, 0, 0, 0},                 // 23
    {-1, -1, 18, 19, 0, 0, -1, 0, 0, -1, 0},              // 24
    {-2, -2, 18, 19, 0, 0, -2, 0, 0, -2, 0},              // 25
    {-4, -4, -4, -4, 0, 0, -4, 0, 0, -4, 0},              // 26
    {-5, -5, -5, -5, 0, 0, -5, 0, 0, -5, 0},              // 27
    {-7, -7, -7, -7, 0, 0, -7, 0, 0, -7, -7},             // 28
    {-9, -9, -9, -9, 0, 0, -9, 0, 0, -9, -9},             // 29
    {16, 17, 0, 0, 0, 0, 33, 0, 0, 0, 0},                 // 30
    {-16, -16, -16, -16, -16, 0, -16, 0, 0, -16, -16},    // 31
    {-13, -13, -13, -13, -13, 0, -13, 0, 0, -13, -13},    // 32
};

// Indexed by the state uncovered after a reduction and the nonterminal produced; -1 marks pairs
// with no successor. In state 15, after E +, a finished T leads to state 24.
constexpr int8_t kGoto[kStates][NonterminalCount] = {
    {5, 6, 7, 8, 9, 10},       {-1, -1, -1, -1, -1, -1}, {13, 6, 7, 8, 9, 10},     {-1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1},  {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1},  {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1},  {-1, -1, -1, -1, -1, -1}, {23, 6, 7, 8, 9, 10},     {-1, 24, 7, 8, 9, 10},
    {-1, 25, 7, 8, 9, 10},     {-1, -1, -1, 26, 9, 10},  {-1, -1, -1, 27, 9, 10},  {-1, -1, -1, 28, 9, 10},
    {-1, -1, -1, 29, 9, 10},   {30, 6, 7, 8, 9, 10},     {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1},  {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1},  {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1},
};

// lhs picks the column of kGoto, and length is the number of stack entries the rule replaces.
struct Rule {
    int8_t lhs;
    int8_t length;
};
// Entry 0 is the start rule, which kAccept stands for and no action reduces by. It keeps the
// indexes equal to the rule numbers of the grammar.
constexpr Rule kRules[17] = {
    {NtE, 1}, {NtE, 3}, {NtE, 3}, {NtE, 1}, {NtT, 3}, {NtT, 3}, {NtT, 1}, {NtH, 3}, {NtH, 1},
    {NtP, 3}, {NtP, 1}, {NtS, 1}, {NtS, 2}, {NtS, 5}, {NtF, 1}, {NtF, 3}, {NtF, 4},
};

enum Function { FnAbs, FnAtan, FnCos, FnExp, FnLn, FnRound, FnSin, FnSqrt, FnSqr, FnTrunc, FnNot, FnBool, FnSgn };
struct FunctionName {
    const char* name;
    int id;
};
// Names are in capitals because the constructor folds the text. NextToken compares whole lengths,
// so SQR and SQRT do not collide whatever their order.
constexpr FunctionName kFunctions[] = {
    {"ABS", FnAbs},     {"ATAN", FnAtan}, {"COS", FnCos},   {"EXP", FnExp}, {"LN", FnLn},
    {"ROUND", FnRound}, {"SIN", FnSin},   {"SQRT", FnSqrt}, {"SQR", FnSqr}, {"TRUNC", FnTrunc},
    {"NOT", FnNot},     {"BOOL", FnBool}, {"SGN", FnSgn},
};

// Divisors smaller than this in magnitude count as zero, both for division and for MOD.
constexpr double kTiny = 0.000001;
// Bounds the argument of exp for EXP and for powers. A result within the bound can still be too
// large for a double, as with EXP(1000); Reduce turns that into a math error.
constexpr long double kExpLimit = 11356;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Maps the public token codes to table columns, so the two enums need not share an order. A token
// without a column gives -1, which Evaluate treats as a syntax error.
int ColumnOf(int token)
{
    switch (token) {
    case CExprEvaluator::TokPlus: return ColPlus;
    case CExprEvaluator::TokMinus: return ColMinus;
    case CExprEvaluator::TokTimes: return ColTimes;
    case CExprEvaluator::TokDivide: return ColDivide;
    case CExprEvaluator::TokPower: return ColPower;
    case CExprEvaluator::TokOpen: return ColOpen;
    case CExprEvaluator::TokClose: return ColClose;
    case CExprEvaluator::TokNumber: return ColNumber;
    case CExprEvaluator::TokFunction: return ColFunction;
    case CExprEvaluator::TokEnd: return ColEnd;
    case CExprEvaluator::TokMod: return ColMod;
    default: return -1;
    }
}

// Nearest 32-bit integer, an exact half going to the lower neighbour.
// False when x has no such integer.
bool Round32(long double x, int32_t* out)
{
    // Written as a negated range so that a not-a-number fails as well. Below, 2.5 gives 2, 2.6
    // gives 3 and -2.5 gives -3.
    if (!(x > -2147483648.5L && x < 2147483647.5L))
        return false;
    *out = static_cast<int32_t>(std::ceil(x - 0.5L));
    return true;
}

// What a syntax error in this state most likely is.
int ErrorCodeFor(int state)
{
    // The row shows what the state could have taken. After SIN only an opening bracket fits, and
    // at the end of "(1" state 13 could close the bracket but not end the text, so the closing one
    // is reported.
    const int16_t* row = kAction[state];
    if (row[ColNumber] != 0)
        return row[ColOpen] != 0 ? CExprEvaluator::ErrOperandExpected : CExprEvaluator::ErrOpenExpected;
    if (row[ColOpen] != 0)
        return CExprEvaluator::ErrOpenExpected;
    if (row[ColClose] != 0 && row[ColEnd] == 0)
        return CExprEvaluator::ErrCloseExpected;
    return CExprEvaluator::ErrOperatorExpected;
}

} // namespace

CExprEvaluator::CExprEvaluator(std::string expression) : m_text(std::move(expression))
{
    // Names are case-blind; only ASCII letters fold, other bytes are invalid anyway.
    for (char& c : m_text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// Leaves m_pos behind the token and its length in m_tokenLength, so the caller finds the start by
// subtraction. m_tokenValue changes only when a number is read.
int CExprEvaluator::NextToken()
{
    const size_t n = m_text.size();
    while (m_pos < n && m_text[m_pos] == ' ')
        ++m_pos;
    m_tokenLength = 0;
    m_tokenFunction = -1;
    if (m_pos >= n)
        return m_token = TokEnd;

    const char* s = m_text.data();
    const char c = s[m_pos];
    int token = TokInvalid;
    switch (c) {
    case '!': return m_token = TokBang; // length 0: the position stays on it
    case '+': token = TokPlus; break;
    case '-': token = TokMinus; break;
    case '*': token = TokTimes; break;
    case '/': token = TokDivide; break;
    case '^': token = TokPower; break;
    case '(': token = TokOpen; break;
    case ')': token = TokClose; break;
    default: break;
    }
    if (token != TokInvalid) {
        m_tokenLength = 1;
        m_pos += 1;
        return m_token = token;
    }

    if (IsDigit(c) || c == '.') {
        size_t end = m_pos;
        bool point = false;
        bool digits = false;
        // A second point ends the number: 1.2.3 reads as 1.2 and then .3, and the grammar refuses
        // two numbers in a row.
        while (end < n && (IsDigit(s[end]) || (s[end] == '.' && !point))) {
            if (s[end] == '.')
                point = true;
            else
                digits = true;
            ++end;
        }
        if (!digits) {
            // A lone point is no number.
            m_tokenLength = end - m_pos;
            m_pos = end;
            return m_token = TokInvalid;
        }
        bool negativeExponent = false;
        // A small e was already folded to a capital. At most four exponent digits are taken, so a
        // fifth starts a new number and leads to a syntax error.
        if (end < n && s[end] == 'E') {
            ++end;
            if (end < n && (s[end] == '+' || s[end] == '-')) {
                negativeExponent = s[end] == '-';
                ++end;
            }
            for (int i = 0; i < 4 && end < n && IsDigit(s[end]); ++i)
                ++end;
        }
        // "1.5E" and "2E+" read as their leading number; from_chars needs
        // no locale, so a decimal comma locale cannot change the value.
        std::string number;
        if (c == '.')
            number = "0";
        number.append(s + m_pos, end - m_pos);
        double value = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
        // from_chars leaves value untouched here, so the exponent's sign decides: 1E-999 becomes
        // 0, and 1E999 becomes an infinity that Reduce rejects.
        if (r.ec == std::errc::result_out_of_range)
            value = negativeExponent ? 0.0 : HUGE_VAL;
        m_tokenValue = value;
        m_tokenLength = end - m_pos;
        m_pos = end;
        return m_token = TokNumber;
    }

    if (IsLetter(c)) {
        size_t end = m_pos;
        // The whole word is taken before the lookup, so SINX is an unknown word and not SIN
        // followed by something else.
        while (end < n && (IsLetter(s[end]) || IsDigit(s[end]) || s[end] == '_'))
            ++end;
        const size_t len = end - m_pos;
        m_tokenLength = len;
        m_pos = end;
        if (len == 3 && std::memcmp(s + end - len, "MOD", 3) == 0)
            return m_token = TokMod;
        for (const FunctionName& f : kFunctions) {
            if (std::strlen(f.name) == len && std::memcmp(s + end - len, f.name, len) == 0) {
                m_tokenFunction = f.id;
                return m_token = TokFunction;
            }
        }
        return m_token = TokInvalid;
    }

    m_tokenLength = 1;
    m_pos += 1;
    return m_token = TokInvalid;
}

// An argument outside a function's domain sets the math error and returns 0. That 0 is not used,
// because Reduce tests the flag before it pushes a result.
double CExprEvaluator::ApplyFunction(int function, double x)
{
    const long double v = x;
    switch (function) {
    case FnAbs: return std::fabs(x);
    case FnAtan: return static_cast<double>(std::atan(v));
    case FnCos:
    case FnSin:
        if (v < -9e18L || v > 9e18L) {
            SetMathError();
            return 0;
        }
        return static_cast<double>(function == FnCos ? std::cos(v) : std::sin(v));
    case FnExp:
        if (v < -kExpLimit || v > kExpLimit) {
            SetMathError();
            return 0;
        }
        return static_cast<double>(std::exp(v));
    case FnLn:
        if (!(v > 0)) {
            SetMathError();
            return 0;
        }
        return static_cast<double>(std::log(v));
    case FnSqrt:
        if (v < 0) {
            SetMathError();
            return 0;
        }
        return static_cast<double>(std::sqrt(v));
    case FnSqr:
        // The root, as stored formulas expect; a negative argument has no
        // value rather than a not-a-number.
        if (v < -1e246L || v > 1e246L || v < 0) {
            SetMathError();
            return 0;
        }
        return static_cast<double>(std::sqrt(v));
    case FnRound: {
        int32_t r = 0;
        // The limit of 1e9 is narrower than the 32-bit range, so the result fits. Halves go down
        // as in Round32: ROUND(2.5) is 2.
        if (v < -1e9L || v > 1e9L || !Round32(v, &r)) {
            SetMathError();
            return 0;
        }
        return r;
    }
    case FnTrunc:
        if (v < -1e9L || v > 1e9L) {
            SetMathError();
            return 0;
        }
        return static_cast<double>(std::trunc(v));
    // Values closer to zero than 0.001 count as false here and in BOOL: NOT(0.0005) is 1, and
    // BOOL(0.0005) is 0.
    case FnNot: return (x > -0.001 && x < 0.001) ? 1 : 0;
    case FnBool: return (x > -0.001 && x < 0.001) ? 0 : 1;
    case FnSgn: return x > 0 ? 1 : 0;
    default: SetMathError(); return 0;
    }
}

bool CExprEvaluator::Reduce(int rule)
{
    const int length = kRules[rule].length;
    // e[0] is the first symbol of the rule's right side. For T * P the operands are e[0] and e[2],
    // with the operator between them.
    const int base = m_top - length + 1;
    const Entry* e = &m_stack[base];
    long double v = 0;
    switch (rule) {
    case 1: v = static_cast<long double>(e[0].value) + e[2].value; break;
    case 2: v = static_cast<long double>(e[0].value) - e[2].value; break;
    case 4: v = static_cast<long double>(e[0].value) * e[2].value; break;
    case 5:
        if (std::fabs(e[2].value) < kTiny) {
            SetMathError();
            break;
        }
        v = static_cast<long double>(e[0].value) / e[2].value;
        break;
    case 7: {
        int32_t a = 0;
        int32_t b = 0;
        // Both sides are rounded first, so 7.6 MOD 3 is 8 % 3, which is 2. A right side of 0.4
        // passes the kTiny test but rounds to 0, hence the separate test of b. The remainder takes
        // the sign of the left side.
        if (std::fabs(e[2].value) < kTiny || !Round32(e[2].value, &b) || b == 0 || !Round32(e[0].value, &a)) {
            SetMathError();
            break;
        }
        // INT_MIN % -1 traps; its remainder is 0.
        v = (b == -1) ? 0 : (a % b);
        break;
    }
    case 9: {
        const long double a = e[0].value;
        // The power is computed as exp(y * log(a)), which needs a positive base; zero and negative
        // bases give a math error.
        if (!(a > 0)) {
            SetMathError();
            break;
        }
        const long double y = e[2].value * std::log(a);
        if (!(y >= -kExpLimit && y <= kExpLimit)) {
            SetMathError();
            break;
        }
        v = std::exp(y);
        break;
    }
    // The minus belongs to the number itself and binds before a power, so in -2^2 the base is -2,
    // which rule 9 refuses.
    case 12: v = -e[1].value; break;
    // The leading minus shifts the symbols by one: function and argument are at 1 and 3 here, but
    // at 0 and 2 in rule 16.
    case 13: v = -ApplyFunction(e[1].function, e[3].value); break;
    case 15: v = e[1].value; break;
    case 16: v = ApplyFunction(e[0].function, e[2].value); break;
    default: v = e[0].value; break; // 3, 6, 8, 10, 11, 14: the value passes up
    }
    if (m_mathError)
        return false;
    const double value = static_cast<double>(v);
    // A result beyond a double has no value rather than an infinity.
    if (!std::isfinite(value)) {
        SetMathError();
        return false;
    }
    // Dropping the rule's entries uncovers the state that stood before them, from which kGoto
    // gives the next one. Entry 0, the start state, belongs to no rule and stays.
    m_top = base - 1;
    const int next = kGoto[m_stack[m_top].state][kRules[rule].lhs];
    if (next < 0) { // cannot happen with these tables; refuse rather than run off
        m_parseError = ErrOperatorExpected;
        return false;
    }
    ++m_top;
    m_stack[m_top] = Entry{static_cast<uint8_t>(next), -1, value};
    return true;
}

void CExprEvaluator::Evaluate()
{
    m_pos = 0;
    m_mathError = false;
    m_parseError = ErrNone;
    m_noValue = 1;
    m_value = 0;
    m_top = 0;
    m_stack[0] = Entry{0, -1, 0};

    double result = 0;
    bool accepted = false;
    size_t tokenStart = m_pos;
    NextToken();
    tokenStart = m_pos - m_tokenLength;
    for (;;) {
        const int state = m_stack[m_top].state;
        // An exclamation mark ends the evaluation. Where an operand could begin, as in 1+!, it is
        // a math error; after a complete operand, as in 1!, it is a syntax error.
        if (m_token == TokBang) {
            if (kAction[state][ColNumber] != 0)
                SetMathError();
            else
                m_parseError = ErrorCodeFor(state);
            break;
        }
        const int column = ColumnOf(m_token);
        const int action = column < 0 ? 0 : kAction[state][column];
        if (action == kAccept) {
            result = m_stack[m_top].value;
            accepted = true;
            break;
        }
        if (action > 0) {
            // Testing on shifts is enough, since a reduction removes at least one entry and pushes
            // one.
            if (m_top + 1 >= kStackSize) {
                m_parseError = ErrStackFull;
                break;
            }
            ++m_top;
            // Shift codes are one above the state, which leaves 0 free for errors. Operators carry
            // a leftover m_tokenValue that no rule reads.
            m_stack[m_top] = Entry{static_cast<uint8_t>(action - 1), static_cast<int8_t>(m_tokenFunction), m_tokenValue};
            NextToken();
            tokenStart = m_pos - m_tokenLength;
            continue;
        }
        // A reduction consumes no token; the same one is looked up again in the new state.
        if (action < 0) {
            if (!Reduce(-action))
                break;
            continue;
        }
        m_parseError = ErrorCodeFor(state);
        // Points back at the start of the offending token: for "1 2" the position becomes 2, not
        // 3.
        m_pos = tokenStart;
        break;
    }

    // m_noValue starts at 1 and is cleared only here, so the failing exits of the loop leave no
    // value and m_value at 0.
    if (accepted && !m_mathError && m_parseError == ErrNone) {
        m_noValue = 0;
        m_value = result;
    }
}
