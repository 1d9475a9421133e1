#pragma once
// The terminal's per-user settings (user.ini in the user folder, section
// [Other] unless a field says otherwise), one value per key, named after
// its key. The shell fills the record once at start-up (LoadUserSettings)
// and writes it back at close (SaveUserSettings); every subsystem reads it
// from UserSettings(). Values are already clamped to their ranges; the
// defaults here are those of a fresh installation.
//
// Texts are GBK and hold at most the width given minus one byte (the
// buffer size the loader passes to the profile function).

#include <array>
#include <string>

struct UserSettingsRecord {
    // Interface style: 1 the traditional style (caption kept, big menu at start).
    int SimpleMode = 0;
    int NetCondition = 1;       // 0..3; K-line batches of (NetCondition + 1) x 140 bars
    int TipFilePos = 0;         // next tip of the day
    int AutoPageTime = 8;       // 4..600 seconds between automatic page turns
    int HQRefreshTime = 4;      // 4..60 seconds between quote refreshes
    int StatusRefreshTime = 5;  // 5..60 seconds between status-bar refreshes
    int ZFPeriod = 5;           // 1..60 minutes of the short-term change period
    int nTreePosition = 0;      // 0 or 1: side of the function-tree bar
    int nRestPosition = 0;      // 0 or 1: side of the assistant area
    int bToolBarShow = 1;       // default: 1 when SimpleMode is 0
    int bStatusBarShow = 1;
    int FirstGPType = 6;        // -1..18: category of the quote grid's first page
    int FirstHisGPType = 6;     // -1..18: the report-analysis view's first page
    float DOLLAR_RATE = 7.8f;   // [RATE], read as text (40)
    float HONKONG_RATE = 1.0f;  // [RATE], read as text (40)
    std::array<int, 5> QRParam = {3, 5, 10, 20, 60}; // QRParam1..QRParam5, each 1..299
    int HQX = 600;              // analysis chart's information box
    int HQY = 500;
    int HQMINIMIZE = 0;
    int MainZb = 0;             // 0..4: main-chart indicator kind
    int InitKNum = -1;          // -1: the chart's own default
    int HasPopTip = 1;          // confirm before exit
    int FullScreenNotify = 1;
    int ShowBS = 1;
    int Tick2Priority = 1;
    int PinAssistPad = 1;
    int BigVol = 500;
    int TxtFontSize = 8;        // 1..50
    int TxtColor = 0xFFFFFF;
    int XHidden = 0;            // vertical grid lines of the charts
    int YHidden = 1;            // horizontal grid lines of the charts
    int nOftenUseZb = 22;       // 0..22 (a larger count is held as 22)
    std::array<std::string, 22> OftenUseZb = {
        "MACD", "DMI", "DMA", "FSL", "TRIX", "BRAR", "CR",  "VR",   "OBV", "ASI", "EMV",
        "VOL-QOR", "RSI", "WR", "SAR", "KDJ", "CCI", "ROC", "MTM", "BOLL", "PSY", "MCST"}; // OftenUseZb%02d, 13
    std::string FirstChartZb = "MA"; // 13
    std::string LastExp;        // 13
    std::string LastKLine;      // 13
    std::string LastZBSort;     // 13
    std::array<std::string, 11> FavUseZb = {"VOL", "MACD", "DMI", "DMA", "FSL", "TRIX",
                                            "BRAR", "CR", "VR", "OBV", "ASI"}; // FavUseZb%02d, 13
    int FixedWidth = 188;       // 158..300: right-hand column of chart screens
    int FixedWidth2 = 194;      // 172..300: the same for the second layout
    int MulNum = 9;             // 4, 9 or 16 charts of the multi-chart screen
    int MinNNum = 10;           // period of the N-minute chart
    int DayNNum = 45;           // period of the N-day chart
    // FONTNAME1..7 (38 each), FONTSIZE1..7, FontWeigth1..7 (sic, the key's spelling).
    std::array<std::string, 7> FONTNAME = {"System", "Arial", "細明體", "System", "細明體", "System", "Tahoma"};
    std::array<int, 7> FONTSIZE = {16, 15, 14, 16, 14, 16, -16};
    std::array<int, 7> FontWeigth = {400, 400, 400, 400, 400, 400, 700};
    int HLIGHTAMOUT = 100;      // in 10,000 yuan
    int HLIGHTNOWVOL = 500;     // in lots
    int GZPERMIN = 120;
    int ZBWINNUM = 3;
    int NotifyDownLoad = 1;
    int HisViewTQ = 1;
    int FindRadio = 0;          // 0 or 1
    int ToolBarPos = 0;         // 0..3
    int ShowHqMine = 1;
    int DrawBlue = 1;
    int LongHighLine = 1;
    int VIRTKEY = 88;           // [HOTKEY] hide-window hot key
    int COMBOKEY = 4;           // [HOTKEY] its modifiers: 1 Shift, 2 Ctrl, 4 Alt
    int MenuMode = 0;           // 0 or 1
    int ClassXP = 1;            // forced to 0 by connect.cfg EnableClassXP 0
    int BigVolTick = 500;
    float JiangEnStep = 0.1f;   // read as text (10), saved "%.3f"
    int JiangEnMode = 0;        // 0 or 1
    int CBSwitch = 1;           // 0..2
    int UseAutoConnect = 1;
    int ActTogether = 1;
    int FxtShowInfoDlg = 1;
    int NoVScroll = 1;
    int F10Segment = 1;
    int PerScale = 10;
    int PerSect = 4;
    int PillarBSChart = 0;      // default: connect.cfg FerrowStyle set
    int FixedXAxisNum = 20;
    // The partial rights adjustment: whatever the file holds, off at start.
    int PartTQ = 0;
    int TqStart = 20060101;     // yyyymmdd
    int LastTime = 0;           // [LevelUp] yyyymmdd; 0 in the file becomes today
    int DrawMainZb = 1;
    int UseCount = 0;           // starts: the stored value + 1
    std::string SaveZHStr;      // 19
    std::string UserDef_CudPad; // 64, display-converted
    std::string PersonalPath;   // 260; default the user folder's "export\"
    int ZBReportSortIndex = 2;
    // StatusGP1..4_Script (9, display-converted), _SetCode (a byte), _Code (cut to 6).
    std::array<std::string, 4> StatusGP_Script = {"上证", "深证", "沪深", "中小"};
    std::array<int, 4> StatusGP_SetCode = {1, 0, 0, 0};
    std::array<std::string, 4> StatusGP_Code = {"999999", "399001", "399300", "399101"};
    int ShowFySwitch = 1;
    int NLB = 0;                // syscomm.ini [Other]
    int UseDS = 0;              // syscomm.ini [Other]

    // Default 0.
    int StartTips = 0;
    int bTreeShow = 0;
    int bRestShow = 0;
    int LastTreeSel = 0;
    int LastRestSel = 0;
    int FirstBlockFlag = 0;
    int FirstHisBlockFlag = 0;
    int CurrentJBM = 0;
    int ShowKGap = 0;
    int ShowMmpChg = 0;
    int RealUPK = 0;
    int LocalData = 0;
    int AddBlockPrompt = 0;
    int LockHQSort = 0;
    int CodeCanSort = 0;
    int ShowTPPriceInZST = 0;
    int CheckUrgentDate = 0;
    int CheckUrgent = 0;
    int HasZBFlag = 0;
    int VOLTQ = 0;
    int WarnSwitch = 0;
    int TjWarnSwitch = 0;
    int Day_WriteDisk = 0;
    int AutoHideBar = 0;
    int InsideOpenPage = 0;
    int EXTERNINFO = 0;
    int ExternInvest = 0;
    int HasMovingInfo = 0;
    int DiffVolColor = 0;
    int INFO = 0;               // [HOTKEY]
    int BOSSKEY = 0;            // [HOTKEY]
    int ExtendXPStyle = 0;
    int Min2Tray = 0;
    int FxtShowTab = 0;
    int TranparentTab = 0;      // (sic)
    int LastLoginType = 0;
    int AWeekNoHint = 0;
    int NoHintStartDate = 0;
    int NoXHCol = 0;
    int NoHScroll = 0;
    int SaveZH = 0;
    int WhichZHType = 0;
    int ShowJUNJ = 0;
    int CurBlockFlag = 0;
    int BoldZSTLine = 0;
    int BigHQ = 0;
    int LeftHQInfo = 0;
    int BigStatusBar = 0;
    int TQType = 0;
    int BeFixedXAxis = 0;
    int MainAxis = 0;
    int GridHZType = 0;
    int ZHStyle = 0;
    int DbClickPrice = 0;       // [Jy]
    int TradeAllWtl = 0;        // [Jy]

    // Not stored: the composite chart view's display switches of its
    // commands 4023 and 4024 start on at every start.
    int ComShow4023 = 1;
    int ComShow4024 = 1;
};

// The one record of the process.
UserSettingsRecord& UserSettings();
