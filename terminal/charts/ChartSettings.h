#pragma once
// The user settings the chart screens read, through checked accessors over
// the terminal's settings record (a value out of its range takes the
// default), plus the switches of the screens that no file keeps.

#include <string>

int ChartLeftHQInfo();       // user.ini [Other] LeftHQInfo: the quote column on the left
int ChartFixedWidth();       // FixedWidth, 158..300
int ChartFixedWidth2();      // FixedWidth2, 172..300
int ChartMulNum();           // MulNum: 4, 9 or 16 frames
int ChartPinAssistPad();     // PinAssistPad
int ChartAutoPageSeconds();  // AutoPageTime, 4..600 s
int ChartHqRefreshSeconds(); // HQRefreshTime, 4..60 s
int ChartStartRightsMode();  // TQType, 0..3
bool ChartHasDS();           // connect.cfg [Other] HasDS: the extended markets are on

struct ChartSwitches {
    int tenLevelIntraday = 1; // the intraday ten-level switch (on at start)
    int tenLevelAnalysis = 1; // the analysis screens' ten-level switch (on at start)
    int indicatorPeriod = 4;  // the period an often-used indicator command opens with (day at start)
};
ChartSwitches& ChartSettings();
