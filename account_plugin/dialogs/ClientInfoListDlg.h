#pragma once
// The picker of one security of a client's list: the client, the
// security's name and code per row; a double-click or OK chooses, and
// typing a six-character code selects its row.

#include "platform/ui/Dialog.h"

#include <cstdint>

class QTreeWidget;

namespace moxavel {

class CFlatEdit;

class CClientInfoListDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1013;
    static constexpr int IDC_CODE = 1023;
    static constexpr int IDC_LIST = 1066;

    explicit CClientInfoListDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCodeChanged();

    int32_t clientNumber = -1;
    int32_t selectedIndex = 0;

    CFlatEdit* codeEdit = nullptr;
    QTreeWidget* list = nullptr;
};

// Makes the single-stock chart's double-click open the picker.
void RegisterSecurityPicker();

} // namespace moxavel
