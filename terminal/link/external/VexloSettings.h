#pragma once
// The messenger settings: whether the installation offers the maker's
// messenger (connect.cfg [Other] HasVexlo), whether it logs in by itself
// after each login of the terminal (AutoConnectVexlo) and in which role
// (VexloAsBroker: 0 customer, 1 broker). Loaded with connect.cfg at
// start-up and kept in memory; the settings dialog writes them back.

#include <string>

struct VexloSettings {
    int hasVexlo = 0;
    int autoConnect = 0;
    int asBroker = 0;
};

// The program-wide values in memory.
VexloSettings& TheVexloSettings();

// From the program folder's connect.cfg (folder in Windows form, trailing '\').
void LoadVexloSettings(const std::string& programFolder);
// Writes AutoConnectVexlo, then VexloAsBroker, as "1" or "0".
bool SaveVexloSettings(const VexloSettings& settings, const std::string& programFolder);

// "%sVexloClient.exe" in the program folder.
std::string VexloProgramPath(const std::string& programFolder);
// The messenger's argument: after a login "silent|broker" / "silent|custom"
// (empty when the messenger is not offered or not to log in by itself);
// from the messenger command "broker" / "custom" (empty when not offered).
std::string VexloArguments(const VexloSettings& settings, bool afterLogin);
// Starts the messenger when the arguments say so; 1 when it was started.
int StartVexlo(const VexloSettings& settings, const std::string& programFolder, bool afterLogin);
