/*
 * Hands out one shared lock object, built on first call.
 */
#include "account_plugin/core/ModuleSync.h"

CModuleSync& ModuleSync()
{
    static CModuleSync instance;
    return instance;
}
