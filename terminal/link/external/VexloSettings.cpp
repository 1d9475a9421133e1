/*
 * Keeps the messenger's settings in one program-wide record, moves them between memory and
 * connect.cfg, and builds the argument the messenger is started with. An empty argument means "do
 * not start": VexloArguments holds the conditions, and StartVexlo acts on its answer alone.
 */
#include "terminal/link/external/VexloSettings.h"

#include "terminal/shell/app/ProgramStart.h"

#include "platform/ini/Profile.h"

VexloSettings& TheVexloSettings()
{
    static VexloSettings settings;
    return settings;
}

void LoadVexloSettings(const std::string& programFolder)
{
    const std::string cfg = programFolder + "connect.cfg";
    VexloSettings& s = TheVexloSettings();
    // Kept as the number read, while the two values below are reduced to 0 or 1.
    s.hasVexlo = int(GetPrivateProfileIntA("Other", "HasVexlo", 0, cfg.c_str()));
    s.autoConnect = GetPrivateProfileIntA("Other", "AutoConnectVexlo", 0, cfg.c_str()) ? 1 : 0;
    s.asBroker = GetPrivateProfileIntA("Other", "VexloAsBroker", 0, cfg.c_str()) ? 1 : 0;
}

bool SaveVexloSettings(const VexloSettings& settings, const std::string& programFolder)
{
    // Both writes are tried even when the first fails. HasVexlo is only ever read, so it is not
    // written here.
    const std::string cfg = programFolder + "connect.cfg";
    const bool a = WritePrivateProfileStringA("Other", "AutoConnectVexlo", settings.autoConnect ? "1" : "0",
                                              cfg.c_str());
    const bool b = WritePrivateProfileStringA("Other", "VexloAsBroker", settings.asBroker ? "1" : "0", cfg.c_str());
    return a && b;
}

std::string VexloProgramPath(const std::string& programFolder) { return programFolder + "VexloClient.exe"; }

std::string VexloArguments(const VexloSettings& settings, bool afterLogin)
{
    if (!settings.hasVexlo)
        return {};
    // autoConnect counts only after a login. With the messenger offered, autoConnect 0 and
    // asBroker 1, a login gives an empty argument and the command gives "broker".
    if (afterLogin)
        return settings.autoConnect ? (settings.asBroker ? "silent|broker" : "silent|custom") : std::string();
    return settings.asBroker ? "broker" : "custom";
}

int StartVexlo(const VexloSettings& settings, const std::string& programFolder, bool afterLogin)
{
    const std::string args = VexloArguments(settings, afterLogin);
    if (args.empty())
        return 0;
    return StartProgram(VexloProgramPath(programFolder).c_str(), 0, args.c_str(), 0);
}
