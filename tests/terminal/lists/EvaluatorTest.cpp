/*
 * Feeds arithmetic texts to CExprEvaluator and checks either the number or the absence of one. An
 * evaluator is built from its text, Evaluate() is called once, and only then are NoValue(),
 * Value() and the error queries read. Two tables drive the parameterised tests, one for texts with
 * a value and one for texts without. The single tests after them cover the kind of error reported,
 * the limit of the parser's stack and very long input.
 */
#include "terminal/lists/ExprEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct ValueCase {
    const char* text;
    double expected;
};

// The reason is only printed when a case fails; it is not compared with the evaluator's own error.
struct NoValueCase {
    const char* text;
    const char* why;
};

// The two fixtures are empty. They are separate types so that each table is bound to its own test
// body and parameter type.
class EvaluatorValue : public ::testing::TestWithParam<ValueCase> {};
class EvaluatorNoValue : public ::testing::TestWithParam<NoValueCase> {};

TEST_P(EvaluatorValue, GivesTheValue)
{
    CExprEvaluator e(GetParam().text);
    e.Evaluate();
    // Stops here when there is no value, since comparing the number would only add a second,
    // misleading failure. Both error sources are printed because either can be the cause.
    ASSERT_FALSE(e.NoValue()) << GetParam().text << " error " << e.ParseErrorCode() << " math " << e.MathError();
    // The tolerance is relative above 1 and absolute below it: 1e6 may be off by 0.001, while
    // 0.015 may be off by 1e-9.
    EXPECT_NEAR(e.Value(), GetParam().expected, 1e-9 * std::max(1.0, std::fabs(GetParam().expected)))
        << GetParam().text;
}

TEST_P(EvaluatorNoValue, HasNoValue)
{
    CExprEvaluator e(GetParam().text);
    e.Evaluate();
    EXPECT_TRUE(e.NoValue()) << GetParam().text << " (" << GetParam().why << ") gave " << e.Value();
    // Without a value the number reads as 0, which is also a proper result, as for "SIN(0)". A
    // caller therefore has to ask NoValue() first.
    EXPECT_EQ(e.Value(), 0.0);
}

// Powers group from the right, so 2 ^ 3 ^ 2 is 2 ^ 9 = 512 and not 64. MOD rounds its operands to
// integers first, so 7.6 MOD 2.4 is 8 MOD 2 = 0, and its result takes the sign of the left
// operand. It binds tighter than a following product: 2 MOD 3 * 4 is 2 * 4 = 8. NOT and BOOL treat
// 0.0005 of either sign as zero, and SGN gives 1 for a positive number but 0 for a negative one.
INSTANTIATE_TEST_SUITE_P(Rules, EvaluatorValue,
                         ::testing::Values(
                             // precedence and associativity
                             ValueCase{"1 + 2 * 3", 7}, ValueCase{"(1 + 2) * 3", 9}, ValueCase{"2 ^ 3 ^ 2", 512},
                             ValueCase{"10 - 4 - 3", 3}, ValueCase{"24 / 4 / 2", 3}, ValueCase{"7 MOD 2", 1},
                             ValueCase{"-7 MOD 2", -1}, ValueCase{"7 mod -2", 1}, ValueCase{"7.6 MOD 2.4", 0},
                             ValueCase{"2 MOD 3 * 4", 8}, ValueCase{"1 + 2 MOD 3", 3}, ValueCase{"2 * 3 ^ 2", 18},
                             // division limits
                             ValueCase{"1 / 0.001", 1000}, ValueCase{"1 / 0.000001", 1e6},
                             // rounding: a half goes to the lower neighbour
                             ValueCase{"ROUND(2.5)", 2}, ValueCase{"ROUND(2.51)", 3}, ValueCase{"ROUND(-2.5)", -3},
                             ValueCase{"ROUND(7)", 7}, ValueCase{"ROUND(-2.4)", -2}, ValueCase{"TRUNC(-2.7)", -2},
                             ValueCase{"TRUNC(2.7)", 2},
                             // numbers
                             ValueCase{"1.5E2", 150}, ValueCase{"1.5E-2", 0.015}, ValueCase{"1 + .5", 1.5},
                             ValueCase{".5", 0.5}, ValueCase{"1.5e+2", 150}, ValueCase{"3.", 3},
                             ValueCase{"  42  ", 42}, ValueCase{"1E-9999", 0},
                             // signs
                             ValueCase{"2 - -2", 4}, ValueCase{"2 ^ -1", 0.5}, ValueCase{"-3", -3},
                             ValueCase{"-abs(-3)", -3}, ValueCase{"1 ^ 100", 1}, ValueCase{"4 ^ 0.5", 2},
                             // functions, case-blind
                             ValueCase{"abs(-3)", 3}, ValueCase{"Sqrt(16)", 4}, ValueCase{"SQR(9)", 3},
                             ValueCase{"EXP(0)", 1}, ValueCase{"LN(EXP(2))", 2}, ValueCase{"ATAN(1)", M_PI / 4},
                             ValueCase{"COS(0)", 1}, ValueCase{"SIN(0)", 0}, ValueCase{"NOT(0.0005)", 1},
                             ValueCase{"NOT(2)", 0}, ValueCase{"BOOL(-0.0005)", 0}, ValueCase{"BOOL(-3)", 1},
                             ValueCase{"SGN(0)", 0}, ValueCase{"SGN(0.1)", 1}, ValueCase{"SGN(-5)", 0},
                             ValueCase{"ABS(ROUND(-2.5) * (1 + 2))", 9}));

// Several texts sit just past a limit that the first table respects: 1 / 0.000001 has a value, 1 /
// 0.0000001 has none. A minus sign belongs to the number, so -2 ^ 2 has the base -2 and is
// refused. 7 MOD 0.4 fails because the divisor rounds to 0. 1E400 exceeds a double and gives no
// value, whereas the tiny 1E-9999 in the first table quietly becomes 0.
INSTANTIATE_TEST_SUITE_P(Rules, EvaluatorNoValue,
                         ::testing::Values(
                             NoValueCase{"1 / 0", "division by zero"}, NoValueCase{"1 / 0.0000001", "near zero"},
                             NoValueCase{"1.2.3", "second point"}, NoValueCase{"ABS -3", "no bracket"},
                             NoValueCase{"-(2)", "minus before a bracket"}, NoValueCase{"--2", "double minus"},
                             NoValueCase{"-2 ^ 2", "negative base"}, NoValueCase{"0 ^ 2", "zero base"},
                             NoValueCase{"", "empty"}, NoValueCase{"     ", "blanks"}, NoValueCase{"2 3", "two numbers"},
                             NoValueCase{"2 +", "missing operand"}, NoValueCase{"(2", "missing bracket"},
                             NoValueCase{"2)", "extra bracket"}, NoValueCase{"()", "empty brackets"},
                             NoValueCase{"1\t+ 2", "tab"}, NoValueCase{"!", "bang alone"},
                             NoValueCase{"1 + !", "bang as operand"}, NoValueCase{"1 ! 2", "bang as operator"},
                             NoValueCase{"2 * 3 MOD 4", "MOD after a product"}, NoValueCase{"7 MOD 0.4", "rounds to 0"},
                             NoValueCase{"7 MOD 0", "zero"}, NoValueCase{"FOO(1)", "unknown function"},
                             NoValueCase{"X + 1", "unknown name"}, NoValueCase{"SQRTX(4)", "name is compared whole"},
                             NoValueCase{"1,5", "comma"}, NoValueCase{".", "lone point"},
                             NoValueCase{"LN(0)", "log of zero"}, NoValueCase{"SQRT(-1)", "negative root"},
                             NoValueCase{"SQR(-4)", "negative root"}, NoValueCase{"SQR(1E247)", "beyond range"},
                             NoValueCase{"EXP(11357)", "beyond range"}, NoValueCase{"EXP(800)", "beyond a double"},
                             NoValueCase{"ROUND(1E10)", "beyond range"}, NoValueCase{"TRUNC(-2E9)", "beyond range"},
                             NoValueCase{"SIN(1E19)", "beyond range"}, NoValueCase{"2 ^ 20000", "beyond range"},
                             NoValueCase{"1E300 * 1E300", "overflow"}, NoValueCase{"1E400", "too large"},
                             NoValueCase{"3000000000 MOD 7", "no 32-bit integer"},
                             NoValueCase{"2 3 +", "junk after"},
                             NoValueCase{"\xD6\xD0", "double-byte text"}));

TEST(Evaluator, MinInt32ModMinusOneHasZeroRemainder)
{
    // The one integer division that traps in hardware; its remainder is 0.
    CExprEvaluator e("-2147483648 MOD -1");
    // The quotient would be 2147483648, one more than a signed 32-bit integer can hold, so the
    // case needs handling before any division.
    e.Evaluate();
    ASSERT_FALSE(e.NoValue());
    EXPECT_EQ(e.Value(), 0.0);
}

TEST(Evaluator, ReportsTheParseErrorKind)
{
    // The code names what the parser wanted at the point where it stopped. "-(2)" wants an opening
    // bracket just as "ABS 3" does, and in "2 * 3 MOD 4" the MOD is not accepted as an operator
    // after the product.
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"2 +", CExprEvaluator::ErrOperandExpected}, {"2 3", CExprEvaluator::ErrOperatorExpected},
        {"ABS 3", CExprEvaluator::ErrOpenExpected},  {"-(2)", CExprEvaluator::ErrOpenExpected},
        {"(2 + 3", CExprEvaluator::ErrCloseExpected}, {"2 * 3 MOD 4", CExprEvaluator::ErrOperatorExpected},
    };
    for (const Case& c : cases) {
        CExprEvaluator e(c.text);
        e.Evaluate();
        EXPECT_TRUE(e.NoValue()) << c.text;
        EXPECT_EQ(e.ParseErrorCode(), c.code) << c.text;
    }
    // The bang shows up through MathError(), which is why it stands outside the table of parse
    // codes.
    CExprEvaluator bang("1 + !");
    bang.Evaluate();
    EXPECT_TRUE(bang.MathError());
}

TEST(Evaluator, StackLimitIsOneHundredEntries)
{
    // Each open bracket holds one entry below the state 0 entry.
    auto nested = [](int depth) {
        // nested(2) gives "((1))", so the value is 1 at whatever depth still fits.
        return std::string(depth, '(') + "1" + std::string(depth, ')');
    };
    // Depth 97 has to fit and depth 100 has to fail; a changed stack size or a change in entries
    // per bracket shows up at one of the two.
    CExprEvaluator fits(nested(97));
    fits.Evaluate();
    EXPECT_FALSE(fits.NoValue());
    EXPECT_EQ(fits.Value(), 1.0);

    CExprEvaluator deep(nested(100));
    deep.Evaluate();
    EXPECT_TRUE(deep.NoValue());
    EXPECT_EQ(deep.ParseErrorCode(), CExprEvaluator::ErrStackFull);

    // Right-associative powers grow the stack too.
    std::string powers = "1";
    // Gives 61 ones joined by 60 powers. None can be worked out before the text ends, and since 60
    // alone is below the limit, the failure rests on a pending power keeping more than one entry.
    for (int i = 0; i < 60; ++i)
        powers += "^1";
    CExprEvaluator tower(powers);
    tower.Evaluate();
    EXPECT_TRUE(tower.NoValue());
    EXPECT_EQ(tower.ParseErrorCode(), CExprEvaluator::ErrStackFull);
}

TEST(Evaluator, LongTextsNeverCrash)
{
    // 10,000 characters of each shape: flat sums stay shallow and evaluate,
    // deep nesting and junk end in no value.
    std::string sum = "1";
    while (sum.size() < 10000)
        sum += "+1";
    CExprEvaluator flat(sum);
    flat.Evaluate();
    ASSERT_FALSE(flat.NoValue());
    // The loop adds two characters at a time from a length of 1 and stops at 10001, which holds
    // (10001 + 1) / 2 = 5001 ones.
    EXPECT_EQ(flat.Value(), static_cast<double>((sum.size() + 1) / 2));

    // The row of nines is a well-formed number but far too large for a double. The last shape is
    // balanced and still has nothing inside its brackets.
    const std::string shapes[] = {std::string(10000, '('), std::string(10000, ')'), std::string(10000, '-'),
                                  std::string(10000, '9'), std::string(10000, '.'), std::string(10000, 'A'),
                                  std::string(5000, '(') + std::string(5000, ')')};
    for (const std::string& s : shapes) {
        CExprEvaluator e(s);
        e.Evaluate();
        EXPECT_TRUE(e.NoValue());
    }
}

} // namespace
