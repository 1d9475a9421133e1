/*
 * Shows what was left under the user folder: two fixed-size notice records and an ini-style list
 * of advertisement buttons. Each notice prompt reads its record in one piece, refuses a short one,
 * weighs a stored choice against the day from NoticeToday, and then runs its dialog, through
 * NoticeDialogs when one is provided and modally otherwise. Days are compared as yyyymmdd numbers
 * or as dates unpacked from them. LoadAdConfig refills the shared list behind AdButtons and passes
 * links that are not web addresses through LocalAdPage, which confines them to hq_cache.
 */
#include "terminal/shell/frame/Notices.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/login/AccountSteps.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/linkdlg/download/NewVersionDlg.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"
#include "terminal/shell/frame/UrgentNoticeDlg.h"

#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <algorithm>

namespace {

// The shell's day wins once it is positive; until then the day comes from GetTodayDate, so callers
// get a usable day early in a run too.
int NoticeToday()
{
    const int today = Shell().today;
    return today > 0 ? today : GetTodayDate();
}

// Unpacks yyyymmdd: 20240315 gives 2024, then 202403 % 100 = 3, then 15. A day of 0 gives an
// invalid QDate, which callers must test before counting with it.
QDate NoticeDate(int d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

} // namespace


int ReadNewVersionNotice(VersionNoticeRecord* notice)
{
    std::memset(notice, 0, sizeof *notice);
    size_t got = 0;
    bool whole = false;
    const std::string path = AppGlobals().userFolder + "tmp\\needautoup.dat";
    // A short file may have filled part of the record, so failure clears it again and the caller
    // never sees half a notice.
    if (!plat::ReadFileStart(path, notice, sizeof *notice, &got, &whole) || got != sizeof *notice) {
        std::memset(notice, 0, sizeof *notice);
        return 0;
    }
    // The bytes come straight from disk and need not hold a terminator; ending both texts here
    // lets them be used as C strings.
    notice->text[sizeof notice->text - 1] = '\0';
    notice->notes[sizeof notice->notes - 1] = '\0';
    return 1;
}

void ShowNewVersionPrompt()
{
    // Logged ahead of the early returns, so an entry means the call was made, not that a dialog
    // opened.
    ShellServiceCalls().emplace_back("ShowNewVersionPrompt");
    VersionNoticeRecord notice{};
    if (!ReadNewVersionNotice(&notice) || (notice.updateKind != 1 && notice.updateKind != kMandatoryUpdate))
        return;
    AccountChoices& choices = TheAccountChoices();
    const int today = NoticeToday();
    // A mandatory update cancels the user's silence for good, so an optional notice that follows
    // is shown as well.
    if (notice.updateKind == kMandatoryUpdate)
        choices.weekNoHint = false;
    if (notice.updateKind == 1 && choices.weekNoHint) {
        // A choice without its day keeps silent; a day ahead of today too.
        const QDate from = NoticeDate(choices.noHintStartDate), now = NoticeDate(today);
        // Silenced on 1 March, the prompt stays away through 7 March (6 days) and returns on 8
        // March (7 days), when the choice is dropped.
        if (!from.isValid() || !now.isValid() || from.daysTo(now) < 7)
            return;
        choices.weekNoHint = false;
    }
    CMainFrame* frame = Shell().mainFrame;
    CNewVersionDlg dlg(notice.version, notice.updateKind, notice.notes, frame);
    dlg.mainWindow = TheHqLinkShell().mainWindow;
    // The dialog gets the address of the shell's own flag, not a copy, so a change made through it
    // is seen by the shell at once.
    dlg.quitFlag = &Shell().quitWithoutQuestions;
    dlg.today = today;
    if (NoticeDialogs* dialogs = NoticeDialogs::Get())
        dialogs->RunNewVersion(dlg);
    else
        dlg.DoModal();
}

bool& UrgentNoMoreToday()
{
    static bool choice = false;
    return choice;
}

void ShowUrgentNotice(int force)
{
    ShellServiceCalls().emplace_back("ShowUrgentNotice");
    const int today = NoticeToday();
    UserSettingsRecord& us = UserSettings();
    // Silence needs both the tick and a showing dated today. The tick alone does not outlast the
    // day, because the stored date stops matching tomorrow.
    if (!force && UrgentNoMoreToday() && us.CheckUrgentDate == today)
        return;
    NoticeRecord notice{};
    size_t got = 0;
    bool whole = false;
    if (!plat::ReadFileStart(AppGlobals().userFolder + "tmp\\urgent.dat", &notice, sizeof notice, &got, &whole) ||
        got != sizeof notice || !whole)
        return;
    notice.title[sizeof notice.title - 1] = '\0';
    notice.second[sizeof notice.second - 1] = '\0';
    notice.body[sizeof notice.body - 1] = '\0';
    std::string body = notice.body;
    const size_t first = body.find_first_not_of(" \t\r\n");
    // Trims both ends: "  Hi\r\n" has its first kept character at 2 and its last at 3, so two
    // characters remain. The npos test comes first because a blank body has no start to cut from.
    body = first == std::string::npos ? std::string() : body.substr(first, body.find_last_not_of(" \t\r\n") - first + 1);
    // The stamp is the last day the notice is valid, and yyyymmdd numbers sort like dates, so a
    // plain comparison is enough.
    if (notice.stamp < today || body.empty())
        return;
    // The day is stored only after the notice has passed every check, so an absent or expired one
    // does not use up today's showing. A forced showing leaves the date alone.
    if (!force)
        us.CheckUrgentDate = today;
    // The texts were converted for display when the notice was stored.
    NoticeDialogs* dialogs = NoticeDialogs::Get();
    if (dialogs && dialogs->ShowUrgent(notice.title, body))
        return;
    CUrgentNoticeDlg dlg(notice.second, body, notice.stamp, Shell().mainFrame);
    if (dialogs)
        dialogs->RunUrgent(dlg);
    else
        dlg.DoModal();
}

std::vector<AdButton>& AdButtons()
{
    static std::vector<AdButton> buttons;
    return buttons;
}

std::string LocalAdPage(const std::string& link, const std::string& userFolder)
{
    // A leading separator would make the link absolute, and a colon would bring in a drive or a
    // scheme; both are refused before the parts are checked.
    if (link.empty() || link[0] == '\\' || link[0] == '/' || link.find(':') != std::string::npos)
        return {};
    std::string rel = link;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    // Every component stays inside the folder.
    size_t at = 0;
    // Compares whole parts, so "a..b" passes while "ad/../x" stops at its second part. For
    // "ad/1.htm" the parts are [0,2) and [3,8), and at = 9 ends the loop. After a trailing slash
    // the last part is empty, which substr allows at the very end.
    while (at <= rel.size()) {
        const size_t end = std::min(rel.find('/', at), rel.size());
        const std::string part = rel.substr(at, end - at);
        if (part == "..")
            return {};
        at = end + 1;
    }
    const std::string native = plat::ToNativePath(userFolder + "hq_cache\\" + link);
    return QUrl::fromLocalFile(QString::fromStdString(native)).toString(QUrl::FullyEncoded).toStdString();
}

void LoadAdConfig()
{
    ShellServiceCalls().emplace_back("LoadAdConfig");
    std::vector<AdButton>& buttons = AdButtons();
    // Emptied first, so a repeated load replaces the buttons instead of adding to them.
    buttons.clear();
    const std::string user = AppGlobals().userFolder;
    const std::string file = user + "hq_cache\\neednote.dat";
    int count = static_cast<int>(GetPrivateProfileIntA("VITAL", "ADVERT_BUTTON_NUM", 0, file.c_str()));
    // The count comes from a file: a negative one becomes 0 and 12 becomes 5. Keys are numbered
    // from 01.
    count = std::clamp(count, 0, kMaxAdButtons);
    QFont arial(u"Arial"_qs);
    arial.setPixelSize(15);
    const QFontMetrics metrics(arial);
    for (int i = 1; i <= count; ++i) {
        char key[48];
        char text[20] = {}, url[198] = {}, color[24] = {};
        std::snprintf(key, sizeof key, "ADVERT_BUTTON_TXT%02d", i);
        GetPrivateProfileStringA("VITAL", key, "", text, sizeof text, file.c_str());
        std::snprintf(key, sizeof key, "ADVERT_BUTTON_URL%02d", i);
        GetPrivateProfileStringA("VITAL", key, "", url, sizeof url, file.c_str());
        std::snprintf(key, sizeof key, "ADVERT_BUTTON_TXTCOR%02d", i);
        GetPrivateProfileStringA("VITAL", key, "0x0000ff", color, sizeof color, file.c_str());
        AdButton b;
        b.caption = text;
        // Base 16 accepts the 0x prefix. A COLORREF keeps red in its lowest byte, so the default
        // 0x0000ff is red, not blue.
        b.color = static_cast<COLORREF>(std::strtoul(color, nullptr, 16));
        std::snprintf(key, sizeof key, "ADVERT_BUTTON_ADVDLG_CX%02d", i);
        b.dialogWidth = static_cast<int>(GetPrivateProfileIntA("VITAL", key, 500, file.c_str()));
        std::snprintf(key, sizeof key, "ADVERT_BUTTON_ADVDLG_CY%02d", i);
        b.dialogHeight = static_cast<int>(GetPrivateProfileIntA("VITAL", key, 200, file.c_str()));
        const std::string link = url;
        if (link.empty())
            b.link.clear();
        else if (strncasecmp(link.c_str(), "http", 4) == 0)
            b.link = link;
        else
            b.link = LocalAdPage(link, user);
        // Measured on the decoded text, since a GBK character takes two bytes but is one glyph.
        // The 6 is room around the caption.
        b.width = metrics.horizontalAdvance(plat::DecodeText(936, b.caption.c_str())) + 6;
        buttons.push_back(std::move(b));
    }
}
