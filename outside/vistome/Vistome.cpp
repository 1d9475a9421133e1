#include "outside/vistome/Vistome.h"

#include <cstring>

namespace {
VistomeSchemeRecord& Record()
{
    static VistomeSchemeRecord r;
    return r;
}
} // namespace

void INFO_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    VistomeSchemeRecord& r = Record();
    ++r.calls;
    r.colours = colours;
    r.fonts = fonts;
    r.menu = menu;
}

const VistomeSchemeRecord& VistomeLastScheme() { return Record(); }

void VistomeResetRecord() { Record() = VistomeSchemeRecord{}; }

VistomeSessionRecord& VistomeSession()
{
    static VistomeSessionRecord r;
    return r;
}

void INFO_RegisterCallBack(INFO_DataCallBack data, INFO_RequestCallBack request)
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("RegisterCallBack");
    r.data = data;
    r.request = request;
}

int INFO_Init(HWND window, int32_t dataDate, const char* programFolder, const char* userFolder,
              const char* connectCfg, const char* extra, UINT message, int flag)
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("Init");
    r.window = window;
    r.dataDate = dataDate;
    r.programFolder = programFolder ? programFolder : "";
    r.userFolder = userFolder ? userFolder : "";
    r.connectCfg = connectCfg ? connectCfg : "";
    r.extra = extra ? extra : "";
    r.message = message;
    r.flag = flag;
    return 1;
}

void INFO_SetLoginName(const char* loginName, int32_t value1, int32_t value2, int32_t value3)
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("SetLoginName");
    r.loginName = loginName ? loginName : "";
    r.loginValues[0] = value1;
    r.loginValues[1] = value2;
    r.loginValues[2] = value3;
}

int INFO_IsConnect() { return VistomeSession().connected ? 1 : 0; }

int INFO_Connect()
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("Connect");
    r.connected = r.connectSucceeds;
    return r.connected ? 1 : 0;
}

void INFO_DisConnect()
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("DisConnect");
    r.connected = false;
}

int INFO_AskHqMineInfo(const int16_t* numbers, int count)
{
    (void)numbers;
    VistomeSession().calls.emplace_back("AskHqMineInfo");
    return VistomeSession().connected && count > 0 ? 1 : 0;
}

int INFO_GetHqMineInfo(int16_t number, void* out, int size)
{
    (void)number;
    if (out && size > 0)
        std::memset(out, 0, static_cast<size_t>(size));
    return 0;
}

int INFO_GetHQACK(void* out, int size)
{
    if (out && size > 0)
        std::memset(out, 0, static_cast<size_t>(size));
    return 0;
}

void INFO_SetOtherinfo(int kind, const char* text)
{
    (void)kind;
    (void)text;
    VistomeSession().calls.emplace_back("SetOtherinfo");
}

void INFO_Exit()
{
    VistomeSessionRecord& r = VistomeSession();
    r.calls.emplace_back("Exit");
    r.connected = false;
}
