#include "terminal/lists/GenieKeyWnd.h"

#include "terminal/view/GenieKeys.h"
#include "tests/support/TestGenie.h"

#include <gtest/gtest.h>

TEST(GenieKeyWnd, OneGenieAtATime)
{
    CGenieKeyWnd tree;
    int opened = 0;
    int nestedTaken = -1;
    qortest::TestGenie().runGenie = [&](POINT, const std::string& first, int& kind, std::string&) {
        ++opened;
        EXPECT_EQ(first, "6");
        EXPECT_EQ(tree.GenieBusy(), 1);
        // Typing while the genie is open does not open a second one.
        nestedTaken = tree.PreTranslateMessage(WM_CHAR, '7', 1);
        kind = -1;
        return false;
    };
    EXPECT_TRUE(tree.PreTranslateMessage(WM_CHAR, '6', 1));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(nestedTaken, FALSE);
    EXPECT_EQ(tree.GenieBusy(), 0);
    // Other messages and characters pass on.
    EXPECT_FALSE(tree.PreTranslateMessage(WM_CHAR, ' ', 1));
    EXPECT_FALSE(tree.PreTranslateMessage(WM_KEYDOWN, 'A', 1));
    EXPECT_EQ(opened, 1);
    qortest::ResetTestGenie();
}
