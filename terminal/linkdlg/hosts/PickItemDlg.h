#pragma once
// The pick-one dialog: a prompt over a list of rows; OK ends only while a
// row is selected and leaves its index, Cancel ends with IDCANCEL. Texts
// are GBK and shown converted.

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class QLabel;
class QListWidget;

class CPickItemDlg : public plat::Dialog {
public:
    static constexpr int IDD = 744;
    enum { IDC_LIST = 1398, IDC_PROMPT = 1726 };
    static constexpr size_t kMaxItemText = 250;

    explicit CPickItemDlg(QWidget* parent = nullptr);

    void SetPrompt(const std::string& gbk) { m_prompt = gbk; }
    void SetSelected(int index) { m_selected = index; }
    // Keeps the first 250 characters of the text.
    void AddItem(const std::string& gbk);
    // The chosen row after IDOK; the preselected index otherwise.
    int Selected() const { return m_selected; }

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QLabel* m_label;
    QListWidget* m_list;
    std::string m_prompt;
    std::vector<std::string> m_items;
    int m_selected = 0;
};
