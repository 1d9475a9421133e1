#pragma once
// The dialogs behind the trading frame's commands: the trade settings
// sheet, the branch notice, the about box, the verify-user dialog that
// unlocks the client and the notice after an automatic lock. The client's
// start-up provides them.

#include "trading/shell/frame/MainFrame.h"

class CPelwoFrameDialogs final : public FrameDialogs {
public:
    void TradeSettings(QWidget* frame) override;
    void BranchNotice(QWidget* frame) override;
    void About(QWidget* frame) override;
    int Unlock(QWidget* frame) override;
    void LockNotice(QWidget* frame) override;
};
