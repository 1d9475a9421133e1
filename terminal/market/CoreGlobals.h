#pragma once
// The part of the terminal's process-wide state that the window-free cores
// (the security table, the caches, the user files) read and write: where the
// program and the user's data live, the product name and the few lists the
// cores publish. The application's globals (CAppGlobals) derive from this
// record, and the one object of the process hands itself over when it is
// made, so CoreGlobals() and AppGlobals() reach the same fields. Without
// that object (a program of the cores alone) a record of this process
// stands in. GUI thread only, no lock.

#include <array>
#include <string>
#include <vector>

struct CustomLayoutEntry;
struct QuoteTabEntry;
struct NavInfo;

struct NewsKeywordLists {
    std::array<std::string, 10> first;
    std::array<std::string, 10> second;
};

class CCoreGlobals {
public:
    CCoreGlobals() = default;
    CCoreGlobals(const CCoreGlobals&) = delete;
    CCoreGlobals& operator=(const CCoreGlobals&) = delete;

    // connect.cfg [Other] PreName.
    std::string productName = "QorVestral";

    // Folders in Windows form (GBK, '\' separators, trailing '\'): the user
    // data folder (base of user.ini, hq_cache\, pad\, blocknew\ ...) and the
    // folder of the program and its shared files. Set at start-up.
    std::string userFolder;
    std::string programFolder;

    std::vector<CustomLayoutEntry>* customLayouts = nullptr;

    NewsKeywordLists newsKeywordLists;

    std::string shareReformText;

    std::vector<QuoteTabEntry>* quoteTabs = nullptr;
    std::vector<NavInfo>* navInfoList = nullptr;
};

// The record of the process: the one handed over by UseCoreGlobals, else a
// record of its own.
CCoreGlobals& CoreGlobals();
// Called once by the owner of the process's globals when it is made.
void UseCoreGlobals(CCoreGlobals* globals);
