#pragma once
// The most-recent-first history of a combo box (SmallUserFiles.h keeps the
// history itself), taken from the box's texts in the display code page.

#include "terminal/userfiles/SmallUserFiles.h"

class QComboBox;

// history: maxEntries history of kComboSlotSize bytes. Returns the entries made.
int UpdateComboHistory(char (*history)[kComboSlotSize], QComboBox* combo, int maxEntries);
