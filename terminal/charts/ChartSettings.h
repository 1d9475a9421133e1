#pragma once
// The user settings the chart screens read, in one place: the shell's
// settings record fills them at start-up (and after an options page), the
// screens read them through the checked accessors below.

#include <string>

struct ChartSettingsValues {
    int leftHQInfo = 0;      // user.ini [Other] LeftHQInfo: the quote column on the left
    int fixedWidth = 188;    // FixedWidth, 158..300
    int fixedWidth2 = 194;   // FixedWidth2, 172..300
    int mulNum = 9;          // MulNum: 4, 9 or 16 frames
    int pinAssistPad = 1;    // PinAssistPad
    int autoPageTime = 8;    // AutoPageTime, 4..600 s
    int hqRefreshTime = 4;   // HQRefreshTime, 4..60 s
    int tqType = 0;          // TQType: the rights mode at start
    int hasDS = 0;           // connect.cfg [Other] HasDS
    int tenLevelIntraday = 0; // the intraday ten-level switch
};

// The one record of the process.
ChartSettingsValues& ChartSettings();

// Checked reads: a value out of its range takes the default.
int ChartFixedWidth();
int ChartFixedWidth2();
int ChartMulNum();
int ChartAutoPageSeconds();
int ChartHqRefreshSeconds();
