#pragma once
// The terminal's process-wide state, in one context object that exists from
// static initialisation to process exit (so before the first window). It is
// used on the GUI thread only and holds no lock.
//
// Objects that belong to later subsystems (view registry, drawing objects,
// module host, layout and tab lists...) are pointers owned by the subsystem
// that creates them; they stay null until then.

#include "platform/base/WinTypes.h"
#include "terminal/market/CoreGlobals.h"
#include "terminal/market/SecurityRef.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CViewRegistry;
class CGdiResourceSet;
class CExtModuleHost;
struct RadarEntry;

struct DragPoint {
    LONG x = 0;
    LONG y = 0;
};

// A record of kind 5 queued by the main frame.
using MainFrameRecord = std::array<uint8_t, 32>;

// The fields the window-free cores use are those of CCoreGlobals.
class CAppGlobals : public CCoreGlobals {
public:
    CAppGlobals();
    CAppGlobals(const CAppGlobals&) = delete;
    CAppGlobals& operator=(const CAppGlobals&) = delete;

    // Registered window messages, numbered at construction.
    UINT msgSendMine = 0;      // "SendMineMessage"
    UINT msgReReadGgbw = 0;    // "ReReadGGBWMessage"
    UINT msgReqFlzl = 0;       // "ReqFLZLMessage"
    UINT msgHqMineInfo = 0;    // "HqMineInfoMesssage" (spelled so by the peers)
    UINT msgSendCjzx = 0;      // "SendCjzxMessage"

    // connect.cfg [Other] SysMark, TitleName (PreName: productName).
    std::string systemMark;
    std::string windowTitle;

    // Network card address (12 hex digits) when the user folder is per machine.
    std::string machineAddress;

    CViewRegistry* viewRegistry = nullptr;

    // user.ini [Other] FirstBlockName, FirstHisBlockName.
    std::string firstBlockName;
    std::string firstHisBlockName;

    SecurityRef listSecurity;   // last chosen in list windows
    SecurityRef webSecurity;    // of the web-link views
    std::string webAddress;     // opened by the embedded web view
    SecurityRef genieSecurityA; // chosen through the keyboard genie
    SecurityRef genieSecurityB;

    std::array<std::string, 20> infoMenuTexts;
    std::array<std::string, 20> infoMenuNames; // cut to 17 characters
    std::array<std::string, 20> schemeNames;

    std::deque<MainFrameRecord> mainFrameQueue;

    CGdiResourceSet* gdiResources = nullptr;

    DragPoint dragStart;

    std::string loginHostName1;
    std::string loginHostName2;

    // user.ini [Other] PersonalPath; empty means userFolder + "export\".
    std::string personalFolder;

    SecurityRef pluginSecurity;

    CExtModuleHost* moduleHost = nullptr;

    std::vector<RadarEntry>* radarList = nullptr;

    std::string navFileStem;      // "solv": "%s.zip", "%shq_cache\%s%02d.tat"
    std::string navGroupFile;     // "solv.cfg" in the user data folder
    std::string adFlagFile;       // "needad.dat"

    // The personal folder, or its default under the user data folder.
    std::string PersonalFolderOrDefault() const;
};

// The one context object of the process.
CAppGlobals& AppGlobals();
