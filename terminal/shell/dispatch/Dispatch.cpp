/*
 * Small helpers that the frame's dispatcher shares: one static state object, address templates
 * filled with the login's data, connect.cfg lookups and checked access to the current view.
 * Opening an address, starting a program and reading the password each ask DispatchOutside first
 * and use the real implementation when none is provided. OpenWebAddress tests the address before
 * either route, so a provided opener also sees web addresses only. Filling an address and opening
 * it are separate calls that the caller makes in that order.
 */
#include "terminal/shell/dispatch/Dispatch.h"

#include "outside/utilo/Utilo.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/login/HqLoginSequence.h"
#include "platform/desktop/OpenUrl.h"

#include <cctype>
#include <cstring>

DispatchState& DispatchShared()
{
    static DispatchState state;
    return state;
}

std::string Md5Hex(const std::string& text)
{
    char out[33] = {};
    MD5_String(text.c_str(), out);
    std::string hex(out);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

namespace {

void ReplaceAllIn(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // is not expanded again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool IsHttpsAddress(const std::string& url)
{
    if (url.size() < 8)
        return false;
    std::string head = url.substr(0, 8);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head == "https://";
}

} // namespace

std::string FillUserAddress(const std::string& url, const std::string& user, const std::string& password,
                            bool allowPlain)
{
    std::string out = url;
    // Judged on the template before anything is filled in, so user or password text cannot
    // influence the decision.
    const bool passwordAllowed = IsHttpsAddress(url) || allowPlain;
    // The longer placeholder first: "qor_password" is not part of it, but
    // the choice between the two follows the template.
    if (out.find("qor_md5password") != std::string::npos)
        ReplaceAllIn(out, "qor_md5password", passwordAllowed ? Md5Hex(password) : std::string());
    else
        ReplaceAllIn(out, "qor_password", passwordAllowed ? password : std::string());
    ReplaceAllIn(out, "qor_username", user);
    return out;
}

bool AllowPlainPassword()
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    return GetPrivateProfileIntA("OTHER", "ALLOWPLAINPWD", 0, cfg.c_str()) == 1;
}

bool OpenWebAddress(const std::string& url)
{
    if (!plat::IsWebAddress(url))
        return false;
    if (DispatchOutside* outside = DispatchOutside::Get())
        return outside->OpenUrl(url);
    return plat::OpenUrl(url);
}

int StartFolderProgram(const std::string& path, const std::string& arguments)
{
    if (DispatchOutside* outside = DispatchOutside::Get())
        return outside->StartProgram(path, arguments);
    // The installation names its programs "x.exe".
    return StartProgram(plat::ProgramFilePath(path).c_str(), 0, arguments.c_str(), 0);
}

ViewClass ClassOfOpenView(const CTerminalView* view)
{
    const int at = view ? ViewRegistry().IndexOf(view) : -1;
    return at >= 0 ? ViewRegistry().GetViewClassAt(at) : ViewClass::Other;
}

CTerminalView* CurrentOpenView()
{
    CTerminalView* v = ViewRegistry().m_currentView;
    // The pointer is checked against the registry before it is handed out; callers get null
    // instead of a view that is no longer registered.
    return ViewRegistry().Contains(v) ? v : nullptr;
}

std::string ForumPageAddress()
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    char buf[260] = {};
    GetPrivateProfileStringA("Other", "ClubURL", "http://www.qorw.com.cn/club/", buf, sizeof buf, cfg.c_str());
    return buf;
}

std::string HkStockPageAddress(const std::string& code)
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    char buf[200] = {};
    GetPrivateProfileStringA("Other", "HkPortalHost", "stock.qorw.com.cn", buf, sizeof buf, cfg.c_str());
    // At most six characters of the code are used: "00700" gives "/stock/hw/00700.html".
    return std::string("http://") + buf + "/stock/hw/" + code.substr(0, 6) + ".html";
}

std::string LoginPassword()
{
    if (DispatchOutside* outside = DispatchOutside::Get())
        return outside->LoginPassword();
    return TheLoginCredentials().password;
}

// A field that fills all n bytes has no NUL; strnlen stops at n in that case.
std::string FieldText(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }
