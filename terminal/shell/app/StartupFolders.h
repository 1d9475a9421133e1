#pragma once
// The folders and names start-up fixes: the single-instance mutex's name,
// the user folder by ShareMode, the sub-folders it makes, the files it
// moves from older layouts, and the pruning of the price-break list.

#include "terminal/market/SecurityCheck.h"

#include <string>
#include <vector>

class CStockDataStore;

// "<program folder>Qorw Mutex" with every backslash a blank.
std::string InstanceMutexName(const std::string& programFolder);
// ShareMode 1: HabitPath + "T" + the network card's 12 hexadecimal digits;
// 2: HabitPath without its trailing backslash; else program folder + "V0002".
// Without the trailing backslash (the caller makes the folder and adds it).
std::string ChooseUserFolder(int shareMode, const std::string& habitPath, const std::string& programFolder,
                             const std::string& machineAddress);
// The first network card's address as 12 upper-case hexadecimal digits.
std::string MachineAddressText();
// The user folder's sub-folders and the program folder's data folders.
void MakeUserSubfolders(const std::string& userFolder);
void MakeProgramDataFolders(const std::string& programFolder);
// Files of older layouts: the updater's new copy, yyy.ini, the settings
// files that now live in the user folder, base.dbf, the layouts (*.sp), the
// proxy settings.
void MigrateOldFiles(const std::string& programFolder, const std::string& userFolder);
// Removes every entry whose security the table does not know; returns the
// number removed.
int PrunePriceWarnList(std::vector<AlertStockEntry>& list, CStockDataStore& store);
// The company and branch lists of the information service.
void LoadCompanyLists();

// The application's profile key below HKEY_CURRENT_USER ("Software\\<key>\\QorW").
constexpr const char kProfileCompanyKey[] = "Local AppWizard-Generated Applications";
std::string ProfileKeyPath();
// The profile key's "Recent File List" (File1 .. FileN, up to max), in
// order, stopping at the first missing entry.
std::vector<std::string> LoadRecentFileList(int max);
