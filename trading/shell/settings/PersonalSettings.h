#pragma once
// The customer's switches of the trading client kept in memory: the
// per-account keys read after the login, the quick-hide key, and the
// colour scheme's shared brushes.

#include "platform/base/WinTypes.h"

#include <string>

struct AccountSwitches {
    int gpAutoConfirm = 1; // GPAUTOCONFIRM
    int fastCheck = 0;     // FASTCHECK
    int virtKey = 81;      // VIRTKEY (kept, nothing acts on it)
    int comboKey = 4;      // COMBOKEY
    int info = 0;          // INFO: hide without asking
};
extern AccountSwitches g_accountSwitches;

// The quick-hide hot key (VexloVIRTKEY, VexloCOMBOKEY).
struct QuickHideSetting {
    int virtualKey = 67;
    int comboKey = 6;
};
extern QuickHideSetting g_quickHideKey;

// Reads the per-account switches of newmodem.ini and the quick-hide key.
void ReadAccountSwitches();

// Replaces the exact grey 12632256 of the active scheme by the button face
// and makes the shared brushes (slots 1 and 2) again.
void ApplyButtonFaceToScheme(COLORREF buttonFace);
COLORREF SharedDialogBrushColour();
COLORREF SharedEditBrushColour();
