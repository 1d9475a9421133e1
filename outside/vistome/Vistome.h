#pragma once
// The information library's entry for the terminal's look: the colours,
// fonts and menu style the information windows paint with. This stand-in
// keeps what it was handed, so the terminal's side can be checked.

#include "outside/qalcen/CalcRecords.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct tag_OP_Scheme_Color {
    COLORREF colour[40];
};
struct OP_Scheme_FontEntry {
    char face[40];
    int16_t size;
};
struct tag_OP_Scheme_Font {
    OP_Scheme_FontEntry font[3];
};
// Passed in a 128-byte slot.
struct OP_Scheme_FontSlot {
    tag_OP_Scheme_Font font;
    uint8_t pad[2];
};
struct tag_OP_Scheme_Menu {
    int16_t menuMode;
    int16_t extendXpStyle;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(COLORREF) == 4);
static_assert(sizeof(tag_OP_Scheme_Color) == 160);
static_assert(sizeof(tag_OP_Scheme_Font) == 126);
static_assert(offsetof(tag_OP_Scheme_Font, font[1]) == 42);
static_assert(offsetof(tag_OP_Scheme_Font, font[2].size) == 124);
static_assert(sizeof(OP_Scheme_FontSlot) == 128);
static_assert(sizeof(tag_OP_Scheme_Menu) == 8);
static_assert(offsetof(tag_OP_Scheme_Menu, extendXpStyle) == 2);

void INFO_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu);

// What the last INFO_Scheme call handed over, and how many calls there were.
struct VistomeSchemeRecord {
    int calls = 0;
    tag_OP_Scheme_Color colours{};
    OP_Scheme_FontSlot fonts{};
    tag_OP_Scheme_Menu menu{};
};
const VistomeSchemeRecord& VistomeLastScheme();
void VistomeResetRecord();

// The information service's session calls. The stand-in records each call
// and its arguments. INFO_Connect connects when told to by the tests, or to
// the information host that connect.cfg [INFOHOST] names (given to
// INFO_Init), which then answers the mine titles.
using INFO_DataCallBack = int32_t (*)(const char* code, int16_t market, int16_t type, void* out, int16_t count,
                                      tag_NTime start, tag_NTime end, uint8_t flag, uintptr_t value);
using INFO_RequestCallBack = int32_t (*)(const char* code, int16_t market, const void* data, int32_t length,
                                         int16_t type, int16_t reserved, uint32_t value);

void INFO_RegisterCallBack(INFO_DataCallBack data, INFO_RequestCallBack request);
// Window that gets the library's notifications, the data date of the
// security tables, the program and user folders, connect.cfg's path, an
// extra text, the notification message number and a flag.
int INFO_Init(HWND window, int32_t dataDate, const char* programFolder, const char* userFolder,
              const char* connectCfg, const char* extra, UINT message, int flag);
void INFO_SetLoginName(const char* loginName, int32_t value1, int32_t value2, int32_t value3);
int INFO_IsConnect();
int INFO_Connect();
void INFO_DisConnect();
int INFO_AskHqMineInfo(const int16_t* numbers, int count);
int INFO_GetHqMineInfo(int16_t number, void* out, int size);
int INFO_GetHQACK(void* out, int size);
void INFO_SetOtherinfo(int kind, const char* text);
void INFO_Exit();

// What the session calls did, in order ("RegisterCallBack", "Init", ...).
struct VistomeSessionRecord {
    std::vector<std::string> calls;
    INFO_DataCallBack data = nullptr;
    INFO_RequestCallBack request = nullptr;
    HWND window = nullptr;
    int32_t dataDate = 0;
    std::string programFolder, userFolder, connectCfg, extra;
    UINT message = 0;
    int flag = 0;
    std::string loginName;
    int32_t loginValues[3] = {0, 0, 0};
    bool connected = false;
    // INFO_Connect succeeds only while this is set.
    bool connectSucceeds = false;
};
VistomeSessionRecord& VistomeSession();

// The information mines: titles of the news items about a security, asked
// for with INFO_AskMineTitle and answered later by the registered message
// "SendMineMessage" posted to the window given to INFO_Init; the news
// titles of a security; and the library's pages (INFO_ShowFunc).
#pragma pack(push, 1)
struct ext_info_title {
    int16_t kind;      // 0: a title of the kind drawn with a type icon
    int16_t valid;     // 1 in the first record of an accepted list; the
                       // K-line takes a list whose first record has 2 here
    uint8_t carried4[6];
    int32_t date;      // yyyymmdd of the item
    int32_t time;      // hhmmss of publication
    char title[90];    // zero-terminated inside the record
    int16_t type;      // 0..5
    uint8_t carried110[46];
};
struct ext_ggbw_title {
    int32_t date;      // yyyymmdd
    int32_t time;      // hhmmss
    char title[96];
};
#pragma pack(pop)
static_assert(sizeof(ext_info_title) == 156);
static_assert(offsetof(ext_info_title, valid) == 2);
static_assert(offsetof(ext_info_title, date) == 10);
static_assert(offsetof(ext_info_title, time) == 14);
static_assert(offsetof(ext_info_title, title) == 18);
static_assert(offsetof(ext_info_title, type) == 108);
static_assert(sizeof(ext_ggbw_title) == 104);

int INFO_AskMineTitle(int market, const char* code, int flag, const int32_t dates[2], int32_t* second);
// The count of the last answer (0 .. kVistomeMaxTitles).
constexpr int kVistomeMaxTitles = 350;
int INFO_GetMineNum();
int INFO_GetMineTitle(int count, ext_info_title* out);
int INFO_GetGGBWTitle(int market, const char* code, ext_ggbw_title* out, int maxCount);
int INFO_ShowFunc(HWND window, int pageKind, int zero, int function, int market, const char* code, int count,
                  const ext_info_title* titles, const ext_ggbw_title* news, int item);
// The financial-news page of one title of the information tree.
int INFO_ShowCjzx2Content(HWND window, const ext_info_title* title);
// The messages of a window the library draws into: kind 0 the financial-news
// view, 1 to 3 the information panes of the auxiliary area; a null window
// with WM_DESTROY lets the library drop what it drew there. Non-zero: the
// library handled the message.
LRESULT INFO_ProcessMsg(int kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the tests set and read of the mine calls: the titles the library
// holds, whether an ask is answered, and each call with its arguments.
struct VistomeMineRecord {
    std::vector<ext_info_title> titles; // what INFO_GetMineTitle hands out
    std::vector<ext_ggbw_title> news;
    bool answerAsks = true;             // post "SendMineMessage" after an ask
    int asks = 0;
    int lastAskMarket = -1;
    std::string lastAskCode;
    int32_t lastAskDates[2] = {0, 0};
    struct ShowCall {
        HWND window;
        int pageKind, function, market;
        std::string code;
        int count, item;
    };
    std::vector<ShowCall> shows;
    struct Message {
        int kind;
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages; // INFO_ProcessMsg
};
VistomeMineRecord& VistomeMines();
