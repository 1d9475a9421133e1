#pragma once
// The batch export of local day bars: one text file per security in an
// export folder, named by a rule ("YY" the exchange, "XXXXXX" the code),
// with a separator, a date format, optional two title lines and optional
// ex-rights adjustment. Its choices live in user.ini [Export]. Each file is
// written whole or not at all (a failed write leaves an older file as it
// was). GUI thread only.

#include <cstdint>
#include <string>

struct StockRecord;

struct ExportSettings {
    std::string folder;                 // Windows form
    std::string fileNameRule = "YYXXXXXX.TXT";
    int dateRule = 0;                   // index into kExportDateRules
    int separator = 2;                  // index into kExportSeparators
    bool makeTitle = true;
    bool exactRights = true;            // "TQ"
};

constexpr int kExportSeparatorCount = 4;
constexpr int kExportDateRuleCount = 9;
// Combo texts (GBK).
extern const char* const kExportSeparatorNames[kExportSeparatorCount];
extern const char* const kExportDateRuleNames[kExportDateRuleCount];
constexpr int kMaxExportFolder = 259;
constexpr int kMaxExportRule = 97;
constexpr int kMaxExportSecurities = 6000;

// Reads user.ini [Export] of the user folder; the folder defaults to
// userFolder + "export".
ExportSettings LoadExportSettings(const std::string& userFolder);
bool SaveExportSettings(const ExportSettings& settings, const std::string& userFolder);

// ",", ";", "\t", " "; any other index a tab.
const char* ExportSeparator(int index);
// The date in one of the nine formats; empty for another index.
std::string ExportDateText(int32_t date, int rule);
// The rule with every "XXXXXX" replaced by the code and every "YY" by "SZ"
// (market 0) or "SH". Empty when the code could not be part of a file name
// or the result is no plain file name.
std::string ExportFileName(const std::string& rule, const char* code, int market);
// The folder with a trailing '\'.
std::string ExportFolderWithSlash(const std::string& folder);

// The whole file of one security as written (CR LF line breaks).
std::string ExportSecurityText(const StockRecord* record, const ExportSettings& settings);

enum class ExportWrite { Written, BadName, Failed };
// Writes one security's file into folder (with its trailing '\').
// *path gets the file's path, *error the errno of a failed write.
ExportWrite ExportSecurityFile(const StockRecord* record, const ExportSettings& settings, const std::string& folder,
                               std::string* path, int* error);

// First and last date of the local day file of the Shanghai composite
// (market 1, "000001"); both 0 without one.
void GetLocalDayDateRange(int32_t* first, int32_t* last);
