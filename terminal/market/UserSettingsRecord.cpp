/*
 * Holds the process's settings record, built with its defaults on first use.
 */
#include "terminal/market/UserSettingsRecord.h"

UserSettingsRecord& UserSettings()
{
    static UserSettingsRecord record;
    return record;
}
