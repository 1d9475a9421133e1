#pragma once
// The dialogs behind the trading frame's commands: the trade settings
// sheet, the branch notice, the about box, the verify-user dialog that
// unlocks the client and the notice after an automatic lock; and those the
// shell's views ask for: the verify-user dialog of the security functions,
// the relay's update offer in the notice dialog and the trade prompt. The
// client's start-up provides them.

#include "trading/shell/ShellDialogs.h"
#include "trading/shell/frame/MainFrame.h"

class CPelwoFrameDialogs final : public FrameDialogs, public ShellDialogs {
public:
    CPelwoFrameDialogs() = default;
    ~CPelwoFrameDialogs();
    CPelwoFrameDialogs(const CPelwoFrameDialogs&) = delete;
    CPelwoFrameDialogs& operator=(const CPelwoFrameDialogs&) = delete;

    // Provides both routes; the destructor takes back those still its own.
    void Provide();

    void TradeSettings(QWidget* frame) override;
    void BranchNotice(QWidget* frame) override;
    void About(QWidget* frame) override;
    int Unlock(QWidget* frame) override;
    void LockNotice(QWidget* frame) override;

    int VerifyUser() override;
    bool OfferUpdate(const std::string& notes, const std::string& package, uint16_t version) override;
    int TradePrompt(int mode, const char* gbk) override;
};
