/*
 * Passes questions and addresses to whichever notice is registered at the moment of the call, and
 * falls back to stderr and a computed answer when there is none.
 */
#include "terminal/market/UserNotice.h"

#include <cstdio>

int DefaultNoticeAnswer(UINT type)
{
    static const int kOk[] = {IDOK};
    static const int kOkCancel[] = {IDOK, IDCANCEL};
    static const int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
    static const int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static const int kYesNo[] = {IDYES, IDNO};
    static const int kRetryCancel[] = {IDRETRY, IDCANCEL};
    const int* buttons = kOk;
    size_t count = 1;
    // Each array lists the buttons in the box's order, since the default-button flag picks by
    // position; unlisted types keep the single OK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = kOkCancel; count = 2; break;
    case MB_ABORTRETRYIGNORE: buttons = kAbortRetryIgnore; count = 3; break;
    case MB_YESNOCANCEL: buttons = kYesNoCancel; count = 3; break;
    case MB_YESNO: buttons = kYesNo; count = 2; break;
    case MB_RETRYCANCEL: buttons = kRetryCancel; count = 2; break;
    default: break;
    }
    size_t index = 0;
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2: index = 1; break;
    case MB_DEFBUTTON3: index = 2; break;
    default: break;
    }
    // A default beyond the last button falls back to the first: MB_YESNO with MB_DEFBUTTON3 gives
    // index 2, count 2, so IDYES.
    return buttons[index < count ? index : 0];
}

int AskUser(HWND owner, const char* text, UINT type)
{
    if (UserNotice* notice = UserNotice::Get())
        return notice->Ask(owner, text, type);
    // A null text prints as empty, because %s must not receive null.
    std::fprintf(stderr, "no window to show the message in: %s\n", text ? text : "");
    return DefaultNoticeAnswer(type);
}

bool OpenUserAddress(const std::string& target)
{
    if (UserNotice* notice = UserNotice::Get())
        return notice->OpenAddress(target);
    std::fprintf(stderr, "no desktop to open %s in\n", target.c_str());
    return false;
}
