/*
 * A test first puts the files in place with Install and WriteData, then calls Start, and only then
 * uses Cell or Export. Start links the two halves: it loads the library from the program folder
 * and binds the host that Cell reads through. The folder paths, the trading date and the published
 * host pointer are process-wide, so SetUp and TearDown set and reset them around each test.
 */
#pragma once
// A program folder with the stand-in fundamentals library (or a variant of
// it) installed as libfisdat.so, loaded the way start-up loads it, and a
// host started on it.

#include "terminal/lists/fundamentals/FinDataHost.h"

#include "terminal/shell/settings/OutsideLoaders.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/FisdatGen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class FundamentalsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = user.winPath();
        // August lies in the third quarter, so the newest report period is 200706, and THIS and
        // LAST keywords count from 2007.
        TableState().tradingDate = 20070815;
    }
    void TearDown() override
    {
        // Still null when a test never called Start or the library did not load.
        if (host)
            host->Uninit();
        // The published pointer does not own the host, so it is withdrawn before the host is
        // destroyed; the library goes last, after the host bound to it.
        SetFinDataHost(nullptr);
        host.reset();
        FreeFisdat();
        TableState().tradingDate = 0;
        AppGlobals().programFolder.clear();
        AppGlobals().userFolder.clear();
    }
    void Install(const char* built)
    {
        std::filesystem::copy_file(built, program.path() / "libfisdat.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Writes the catalogue and the records of each structure.
    void WriteData(const std::vector<marketgen::FisdatStructDef>& structs,
                   const std::vector<std::vector<marketgen::FisdatRow>>& rows)
    {
        program.write("Fisdat/catalog.txt", marketgen::FisdatCatalogueText(structs));
        // Stops at the shorter list, so a structure without rows is in the catalogue but gets no
        // record file.
        for (size_t i = 0; i < structs.size() && i < rows.size(); ++i) {
            char name[32];
            // The id is written as four hexadecimal digits: 0x2A gives Fisdat/CW002A.dat.
            std::snprintf(name, sizeof name, "Fisdat/CW%04X.dat", static_cast<unsigned>(structs[i].id));
            program.write(name, marketgen::FisdatRecordFile(structs[i], rows[i]));
        }
    }
    // Loads the installed library and starts a host on it; its Init result.
    int Start()
    {
        // -1 tells a failed load apart from a refused Init, which gives 0.
        if (!LoadFisdat())
            return -1;
        host = std::make_unique<CFinDataHost>();
        const int ok = host->Init(FisdatLibrary());
        // A host whose Init failed is kept for the test to query but is not published.
        if (ok)
            SetFinDataHost(host.get());
        return ok;
    }
    template <typename Fn> Fn Export(const char* name)
    {
        return reinterpret_cast<Fn>(GetProcAddress(FisdatLibrary().handle, name));
    }
    std::string Cell(const char* formula, int market, const char* code, int period = -1)
    {
        // A period of 0 or more overrides the one in the formula; the default -1 keeps it, so
        // CW0001.MGSY(LASTLAST4) asks for 200512.
        const FieldRef r = CFinDataHost::ParseFieldRef(formula);
        char out[1024];
        host->GetFieldText(r.structText.c_str(), r.fieldName.c_str(), market, code, period < 0 ? r.period : period,
                           out, sizeof out);
        return out;
    }

    qortest::TempFolder program;
    qortest::TempFolder user;
    std::unique_ptr<CFinDataHost> host;
};
