#include "trading/account/FrameDialogs.h"

#include "trading/account/BranchNoticeDlg.h"
#include "trading/account/TradeConfig.h"
#include "trading/account/VerifyUserDlg.h"
#include "trading/shell/trees/AboutDlg.h"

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
