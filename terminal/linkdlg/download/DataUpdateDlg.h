#pragma once
// The data update dialog (dialog 653): a status text, a progress bar and a
// cancel button while one hq_cache\ file is brought up to date by a
// CDataUpdate. The main frame hands it the replies of window 16.

#include "platform/ui/Dialog.h"
#include "terminal/link/download/DataUpdate.h"

class CPercentProgressCtrl;

class CDataUpdateDlg : public plat::Dialog, public IDataUpdateView {
public:
    static constexpr int IDD = 653;
    static constexpr int IDC_STATUS = 1224;
    static constexpr int IDC_PROGRESS = 501;

    // kind: the process-wide slot's value when not given.
    explicit CDataUpdateDlg(QWidget* parent = nullptr, CHqProtocol* protocol = nullptr, int kind = -1);
    ~CDataUpdateDlg() override;

    // The dialog running now, for the main frame's routing of window 16.
    static CDataUpdateDlg* Active();

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}

    void OnHqReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    CDataUpdate& update() { return m_update; }

    // IDataUpdateView
    void Status(const std::string& text) override;
    void Progress(int range, int position) override;
    void Message(const char* text, UINT type) override;
    void Close() override;

private:
    CDataUpdate m_update;
    CPercentProgressCtrl* m_progress;
};
