#pragma once
// The module-wide lock of the account data and the closing flag. The
// controller owns them (it raises closing when it goes); the stores, the
// holdings statistics, the day states and the download thread take the
// lock around their work on the stores. The lock may be taken again by the
// thread that holds it: the statistics read holdings through readers that
// take it too.

#include "platform/thread/CriticalSection.h"

#include <atomic>

struct CModuleSync {
    plat::CriticalSection sync;
    std::atomic<int> closing{0};
};

// The one instance of the library.
CModuleSync& ModuleSync();
