/*
 * Test fixture that runs the settings code on temporary directories. The code under test finds its
 * files through the folder names in the application globals, and both settings records are
 * process-wide objects, so names and records are set before the test body and cleared after it. A
 * test that loads more than once calls Reset() in between to imitate a new start of the program.
 */
#pragma once
// A fresh user folder and program folder for each test, named in the
// application globals, and every settings record back at its defaults
// afterwards.

#include "terminal/shell/settings/ProgramSettings.h"
#include "terminal/shell/settings/UserSettings.h"

#include "terminal/shell/app/AppGlobals.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class SettingsFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().userFolder = user.winPath();
        AppGlobals().programFolder = program.winPath();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        AppGlobals().userFolder.clear();
        AppGlobals().programFolder.clear();
    }
    static void Reset()
    {
        UserSettings() = UserSettingsRecord();
        ProgramSettings() = ProgramFolderSettings();
    }
    // Binary mode keeps each CR LF pair as stored. A file that cannot be opened reads as an empty
    // string, so a caller that needs content has to check for it.
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Fixture(const char* name)
    {
        return ReadFile(qortest::SourceDir() / "tests/terminal/shell/settings/fixtures" / name);
    }

    qortest::TempFolder user;
    qortest::TempFolder program;
};
