#pragma once
// What the quote server leaves in the user folder for the frame to show: the
// new-version notice (tmp\needautoup.dat), the urgent notice (tmp\urgent.dat)
// and the menu-line advertisement buttons (hq_cache\neednote.dat).

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class CNewVersionDlg;
class CUrgentNoticeDlg;
struct VersionNoticeRecord;

// 0 when tmp\needautoup.dat is missing or short; else the record is filled.
int ReadNewVersionNotice(VersionNoticeRecord* notice);
// The new-version dialog when the quote host reported a newer client, unless
// the update is optional and the user silenced it less than seven days ago.
void ShowNewVersionPrompt();
// The urgent notice (dialog 1472) while its last date is today or later and
// its trimmed body is not empty. Unless forced, nothing when the user ticked
// "not again today" and it was shown on this trading day already (user.ini
// CheckUrgentDate).
void ShowUrgentNotice(int force);
// The notice dialog's "not again today" choice, for this run only.
bool& UrgentNoMoreToday();

// An advertisement button of the menu line.
struct AdButton {
    std::string caption; // GBK, at most 19 characters
    COLORREF color = 0x0000FF;
    int width = 0;       // the caption's width in Arial 15 plus 6
    std::string link;    // a web address, or a "file:///" page inside hq_cache
    int dialogWidth = 500, dialogHeight = 200;
};
constexpr int kMaxAdButtons = 5;
// Read by LoadAdConfig at start-up.
std::vector<AdButton>& AdButtons();
// The local page of a button's link inside the user folder's "hq_cache"
// folder as a "file:///" address; empty when the link leaves that folder
// (an absolute path, a drive, "..") or is empty.
std::string LocalAdPage(const std::string& link, const std::string& userFolder);

// How the frame runs the notice dialogs. Without one (the program provides
// none) each runs modally; tests provide one that records them.
class NoticeDialogs : public plat::Routed<NoticeDialogs> {
public:
    virtual int RunNewVersion(CNewVersionDlg& dlg) = 0;
    // The urgent notice's title and body shown without its dialog; false:
    // its dialog is made and run.
    virtual bool ShowUrgent(const std::string& title, const std::string& body) = 0;
    virtual int RunUrgent(CUrgentNoticeDlg& dlg) = 0;

protected:
    ~NoticeDialogs() = default;
};
