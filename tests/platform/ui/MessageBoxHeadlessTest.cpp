// Without a QApplication (this program runs a QCoreApplication) a box
// cannot be shown; tools get the default answer instead of a crash.
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

TEST(MessageBoxHeadless, AnswersTheDefaultButton)
{
    const std::pair<UINT, int> cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY}, // no third button: the first
    };
    for (const auto& [type, answer] : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "\xA4\xA4", "t", type), answer) << type;
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
}
