#pragma once
// The tests' keyboard genie: each answer a settable function, unset none
// chosen. Setting anything through TestGenie() provides it; ResetTestGenie()
// clears it and takes it back.

#include "terminal/view/GenieKeys.h"

#include <functional>
#include <string>

namespace qortest {

struct TestGenieHost final : GenieHost {
    HWND mainWindow = nullptr;
    std::function<bool(POINT at, const std::string& first, int& kind, std::string& text)> runGenie;
    std::function<void(int kind, const std::string& text)> runChoice;

    HWND GenieWindow() override { return mainWindow; }
    bool RunGenie(POINT at, const std::string& first, int& kind, std::string& text) override
    {
        return runGenie && runGenie(at, first, kind, text);
    }
    void RunGenieChoice(int kind, const std::string& text) override
    {
        if (runChoice)
            runChoice(kind, text);
    }
};

inline TestGenieHost& TestGenieObject()
{
    static TestGenieHost genie;
    return genie;
}

inline TestGenieHost& TestGenie()
{
    GenieHost::Provide(&TestGenieObject());
    return TestGenieObject();
}

inline void ResetTestGenie()
{
    TestGenieHost& genie = TestGenieObject();
    genie = TestGenieHost{};
    if (GenieHost::Get() == &genie)
        GenieHost::Provide(nullptr);
}

} // namespace qortest
