#pragma once
// Evaluates one arithmetic expression (numbers, + - * / ^ MOD, brackets and
// thirteen functions) to a double or to no value. The quote grid's user
// columns hand it a formula whose fields are already replaced by numbers.

#include <cstdint>
#include <string>

class CExprEvaluator {
public:
    // Token kinds.
    enum Token : int {
        TokPlus = 0,
        TokMinus = 1,
        TokTimes = 2,
        TokDivide = 3,
        TokPower = 4,
        TokOpen = 5,
        TokClose = 6,
        TokNumber = 7,
        TokFunction = 8,
        TokEnd = 9,
        TokInvalid = 10,
        TokBang = 11,
        TokMod = 12,
    };

    // Parse-error codes.
    enum ParseError : int {
        ErrNone = 0,
        ErrStackFull = 1,
        ErrOperandExpected = 3,
        ErrOperatorExpected = 4,
        ErrOpenExpected = 5,
        ErrCloseExpected = 6,
    };

    static constexpr int kStackSize = 100;

    explicit CExprEvaluator(std::string expression);
    virtual ~CExprEvaluator() = default;

    // Parses and evaluates the whole text; afterwards NoValue() and Value()
    // hold the result.
    void Evaluate();

    bool NoValue() const { return m_noValue != 0; }
    double Value() const { return m_value; }
    int ParseErrorCode() const { return m_parseError; }
    bool MathError() const { return m_mathError; }

private:
    struct Entry {
        uint8_t state;
        int8_t function; // function id for a function-name entry
        double value;
    };

    int NextToken();
    bool Reduce(int rule);
    double ApplyFunction(int function, double x);
    void SetMathError() { m_mathError = true; }

    std::string m_text;
    size_t m_pos = 0;
    size_t m_tokenLength = 0;
    int m_token = TokEnd;
    double m_tokenValue = 0;
    int m_tokenFunction = -1;

    Entry m_stack[kStackSize];
    int m_top = -1;

    bool m_mathError = false;
    int m_parseError = ErrNone;
    int m_noValue = 1;
    double m_value = 0;
};
