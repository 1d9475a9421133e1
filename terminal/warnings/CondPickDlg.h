#pragma once
// The server condition picker: one checked row per server condition; the
// caller's 200 flags are read and written back by condition position.

#include "platform/ui/Dialog.h"

#include <cstdint>

class QTreeWidget;

class CCondPickDlg : public plat::Dialog {
public:
    static constexpr int IDD = 770;
    enum { IDC_LIST = 1900, IDC_ALL = 1901, IDC_NONE = 1902 };

    // flags: 200 int32 flags, one per condition position.
    CCondPickDlg(QWidget* parent, int32_t* flags);

    BOOL OnInitDialog() override;
    // OK and Cancel (Esc) both keep the checks and close with OK.
    void OnOK() override;
    void OnCancel() override { OnOK(); }
    void CheckAll(bool on);
    QTreeWidget* list() const { return m_list; }

private:
    int32_t* m_flags;
    QTreeWidget* m_list = nullptr;
};
