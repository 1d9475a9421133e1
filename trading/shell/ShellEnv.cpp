/*
 * Gives the shell's controls one place to ask about the session, the current form, colours and
 * display texts. Simple values are kept in file-level variables behind setter and getter pairs.
 * Busy and connection questions read g_linkState at the time of the call. Questions about the form
 * go to the CurrentForm route, looked up afresh on every call because its provider may be absent.
 */
#include "trading/shell/ShellEnv.h"

#include "platform/gdi/Gdi.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/shell/DesktopOpeners.h"
#include "trading/link/transport/WtLinkState.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace wtshell {

namespace {
int g_functionId = 0;
int g_rightPaneBlank = 1;
int g_formInputReady = 1;
std::vector<std::string> g_fundsLines;
std::string g_productTitle;

constexpr COLORREF kBuiltInScheme[9] = {RGB(192, 192, 192), RGB(192, 192, 192), RGB(255, 255, 255),
                                        RGB(0, 0, 0),       RGB(250, 250, 250), RGB(57, 109, 165),
                                        RGB(255, 255, 255), RGB(192, 192, 192), RGB(0, 0, 0)};
} // namespace

// Handed out by reference, so the code that sends stored orders changes the same flags that
// IsSessionBusy reads.
ShellBusyFlags& BusyFlags()
{
    static ShellBusyFlags flags;
    return flags;
}

bool IsSessionBusy()
{
    const ShellBusyFlags& f = BusyFlags();
    // One set flag is enough. The form flag works the other way round: 0 means an operation is
    // running.
    return g_linkState.requestBusy || g_linkState.receiveBusy || g_linkState.reconnecting || f.batchSending ||
           FormInputReady() == 0;
}

bool HasConnectionObject() { return g_linkState.connection != nullptr; }

// The leading :: selects the global function; without it this one would call itself without end.
void RestartIdleTimer() { ::RestartIdleTimer(); }

int CurrentFormKind()
{
    CurrentForm* form = CurrentForm::Get();
    return form ? form->Kind() : 0;
}
HWND CurrentFormWindow()
{
    CurrentForm* form = CurrentForm::Get();
    return form ? form->Window() : nullptr;
}
void ActivateRightPane()
{
    if (CurrentForm* form = CurrentForm::Get()) form->ActivateRightPane();
}
void SetCurrentFunctionId(int id) { g_functionId = id; }
int CurrentFunctionId() { return g_functionId; }
void SetRightPaneBlank(int blank) { g_rightPaneBlank = blank; }
int RightPaneBlank() { return g_rightPaneBlank; }
void SetFormInputReady(int ready) { g_formInputReady = ready; }
int FormInputReady() { return g_formInputReady; }
void SetFundsSummaryLines(const std::vector<std::string>& lines) { g_fundsLines = lines; }
const std::vector<std::string>& FundsSummaryLines() { return g_fundsLines; }

COLORREF SchemeColour(int slot)
{
    // Valid slots are 0 to 8; others give 0, which is black as a COLORREF.
    if (slot < 0 || slot > 8) return 0;
    const COLORREF c = kBuiltInScheme[slot];
    // Silver in the table stands for the system's button face. Slot 1 therefore follows the
    // desktop's setting, while slot 5 is returned as RGB(57, 109, 165).
    return c == RGB(192, 192, 192) ? GetSysColor(COLOR_BTNFACE) : c;
}

void PaintSchemeBack(QWidget* dialog)
{
    QPainter p(dialog);
    p.fillRect(dialog->rect(), plat::ToQColor(SchemeColour(1)));
}

void SetProductTitle(const std::string& title) { g_productTitle = title; }
const std::string& ProductTitle() { return g_productTitle; }

bool StartShellProgram(const std::string& program, const std::vector<std::string>& args)
{
    DesktopOpeners* openers = DesktopOpenersOrTrace(program.c_str());
    return openers && openers->StartProgram(program, args);
}

QString DisplayText(const char* gbk)
{
    // Null and empty texts end here, before the conversion sees them.
    if (!gbk || !*gbk) return QString();
    // The converted text is decoded as code page 950, the page ToDisplayBytes encodes to.
    return plat::DecodeText(950, ConvertText(gbk));
}
QString DisplayText(const std::string& gbk) { return DisplayText(gbk.c_str()); }

QString ClientCaption(const std::string& suffix)
{
    char version[32];
    std::snprintf(version, sizeof version, "V%.2f", double(g_clientConfig.version));
    // The title comes from g_clientConfig, so SetProductTitle does not change the caption. A
    // version of 7.1 is appended as V7.10.
    std::string caption = g_clientConfig.productTitle + version;
    if (!suffix.empty())
        caption += " - " + suffix;
    return DisplayText(caption);
}
std::string ToDisplayBytes(const QString& text) { return plat::EncodeText(950, text); }

std::string TrimWhite(const std::string& text)
{
    const char* ws = " \t\r\n\v\f";
    const size_t b = text.find_first_not_of(ws);
    // A text of nothing but white space has no first character to keep; without this return,
    // substr would throw on npos.
    if (b == std::string::npos) return std::string();
    const size_t e = text.find_last_not_of(ws);
    // For two blanks, "ab" and a blank, b is 2 and e is 3, which keeps 2 characters.
    return text.substr(b, e - b + 1);
}

} // namespace wtshell
