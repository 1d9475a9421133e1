/*
 * Holds the single settings record, constructed on the first call.
 */
#include "terminal/core/UserSettingsRecord.h"

UserSettingsRecord& UserSettings()
{
    static UserSettingsRecord record;
    return record;
}
