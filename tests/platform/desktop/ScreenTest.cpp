/*
 * Checks that both sides of the screen come out positive.
 */
#include "platform/desktop/Screen.h"

#include <gtest/gtest.h>

TEST(SystemInfo, Screen)
{
    int w = 0, h = 0;
    plat::GetScreenSize(w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}
