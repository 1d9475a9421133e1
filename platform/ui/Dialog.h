#pragma once
// The dialog base: controls carry their resource ids as object names ("1443"),
// so code reaches them by the system's ids; texts are Big5 (950) bytes.
// DoModal runs OnInitDialog, then the modal loop, and returns the id given
// to EndDialog: IDOK from OnOK (button 1), IDCANCEL from OnCancel (button 2,
// Escape, closing the window).

#include "platform/wnd/Wnd.h"

#include <QDialog>

#include <string>

constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;

namespace plat {

class Dialog : public QDialog, public Wnd {
public:
    explicit Dialog(QWidget* parent = nullptr);
    QWidget* widget() override { return this; }

    // Gives a control its id.
    static void SetItemId(QWidget* control, int id);
    // The control with that id below the dialog; nullptr when there is none.
    QWidget* item(int id) const;

    BOOL SetDlgItemText(int id, const char* big5);
    // Copies at most size - 1 bytes and a terminator; returns the bytes copied.
    UINT GetDlgItemText(int id, char* buffer, int size) const;
    std::string GetDlgItemText(int id) const;
    BOOL SetDlgItemInt(int id, int value);
    int GetDlgItemInt(int id, BOOL* translated = nullptr) const;
    BOOL CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    BOOL EnableItem(int id, bool enable);
    BOOL ShowItem(int id, bool show);

    int DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Button clicks go to OnOK / OnCancel, as the system's dialogs route them.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    void connectButtons();
    int m_result = IDCANCEL;
    bool m_ending = false;
};

} // namespace plat
