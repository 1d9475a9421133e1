#include "account_plugin/data/ModuleSync.h"

CModuleSync& ModuleSync()
{
    // Lives past the static destructors: the library's unload step, which
    // runs after them at exit, still takes the lock.
    static CModuleSync& instance = *new CModuleSync;
    return instance;
}
