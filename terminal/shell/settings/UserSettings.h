#pragma once
// Loading and saving the per-user settings record (user.ini in the user
// folder, AppGlobals().userFolder). The record itself is UserSettings(),
// declared in terminal/market/UserSettingsRecord.h so that every subsystem
// can read it.

#include "terminal/market/UserSettingsRecord.h"

// Reads user.ini into the record, clamping each value to its range. A
// missing user.ini is first copied from user_def.ini; without either every
// key takes its default. Reads the connect.cfg switches from
// ProgramSettings().startup (EnableClassXP, FerrowStyle), so start-up reads
// those first. Also hands the values to the core's own settings (history,
// security checks, fonts, quote refresh). Shows nothing.
void LoadUserSettings();
// Writes the record back to user.ini (and NLB to syscomm.ini, EmbedTabSel
// to connect.cfg when SaveEmbedTabSel is set). Advances TipFilePos. Write
// failures are ignored.
void SaveUserSettings();
