/*
 * Opens the dialogs that the trading frame and the shell's views ask for, and hands their results
 * back to the caller. One object serves both interfaces: Provide() registers it with each route,
 * calls then arrive through those pointers, and the destructor withdraws them. No dialog state is
 * kept in the object between calls.
 */
#include "trading/account/FrameDialogs.h"

#include "trading/account/BranchNoticeDlg.h"
#include "trading/account/TradeConfig.h"
#include "trading/account/VerifyUserDlg.h"
#include "trading/shell/trees/AboutDlg.h"

CPelwoFrameDialogs::~CPelwoFrameDialogs()
{
    // Another object may have been provided since, so a route is cleared only while it still
    // points here; a pointer left behind would dangle.
    if (FrameDialogs::Get() == this)
        FrameDialogs::Provide(nullptr);
    if (ShellDialogs::Get() == this)
        ShellDialogs::Provide(nullptr);
}

void CPelwoFrameDialogs::Provide()
{
    FrameDialogs::Provide(this);
    ShellDialogs::Provide(this);
}

void CPelwoFrameDialogs::TradeSettings(QWidget* frame)
{
    CTradeConfig sheet(frame);
    sheet.DoModal();
}

void CPelwoFrameDialogs::BranchNotice(QWidget* frame)
{
    ShowBranchNotice(frame);
}

void CPelwoFrameDialogs::About(QWidget* frame)
{
    RunAboutDialog(frame);
}

int CPelwoFrameDialogs::Unlock(QWidget* frame)
{
    CVerifyUserDlg dialog(frame);
    return dialog.DoModal();
}

void CPelwoFrameDialogs::LockNotice(QWidget* frame)
{
    ShowLockNotice(frame);
}

int CPelwoFrameDialogs::VerifyUser()
{
    CVerifyUserDlg dialog;
    return dialog.DoModal();
}

bool CPelwoFrameDialogs::OfferUpdate(const std::string& notes, const std::string& package, uint16_t version)
{
    CBranchNoticeDlg dialog;
    dialog.m_updateForm = 1;
    dialog.m_text = notes;
    dialog.m_package = package;
    dialog.m_version = version;
    return dialog.DoModal() == IDOK;
}

int CPelwoFrameDialogs::TradePrompt(int mode, const char* gbk)
{
    CTradePromptDlg dialog;
    // Mode 1 picks form 1 and sets no tip; other modes use form 0.
    dialog.m_form = mode == 1 ? 1 : 0;
    if (mode != 1) {
        dialog.m_tipFlag = 1;
        dialog.m_tipText = gbk ? gbk : "";
    }
    return dialog.DoModal();
}
