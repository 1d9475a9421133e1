#pragma once
// Files of the stand-in fundamentals library (outside/fisdat/Fisdat.h
// gives their layout) and the function configuration of the fundamentals
// view: writers for tests, and the demo set made from a generated market's
// base.dbf rows, which scripts/run puts into the terminal's program folder.

#include "tests/support/market_gen/MarketGen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marketgen {

struct FisdatFieldDef {
    char type = 'f';
    int size = 4;
    int offset = 0;
    std::string name;
};
struct FisdatStructDef {
    int id = 0;
    std::string name;
    std::vector<FisdatFieldDef> fields;
    int RecordSize() const;
};
struct FisdatRow {
    int market = 0;
    std::string code;
    int32_t period = 0;
    std::string record; // RecordSize() bytes
};

std::string FisdatCatalogueText(const std::vector<FisdatStructDef>& structs);
std::string FisdatRecordFile(const FisdatStructDef& s, const std::vector<FisdatRow>& rows);
// Puts a value into a record at the field's offset.
void PutField(std::string& record, const FisdatFieldDef& f, double value);
void PutText(std::string& record, const FisdatFieldDef& f, const std::string& text);

// The demo catalogue: CW0001 main indicators and CW0002 balance sheet.
std::vector<FisdatStructDef> DemoCatalogue();
// Every report period up to the newest one of the date, back to five years
// before it.
std::vector<int32_t> DemoPeriods(int date);
// Writes programFolder\Fisdat\ and programFolder\CwCfg\ (native path) with
// figures for every share of the market's base rows. False when a file
// could not be written.
bool WriteFundamentals(const std::string& nativeProgramFolder, const Market& market, int date);

} // namespace marketgen
