#pragma once
// The chooser of the selection files in the user data folder: condition
// files (kind 0), custom condition files (1) or plan files (2). IDOK leaves
// the chosen name; files can be deleted here, without a question.

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class QListWidget;

class CConditionFileDlg : public plat::Dialog {
public:
    static constexpr int IDD = 301;
    enum { IDC_LIST = 1003, IDC_DELETE = 20 };

    explicit CConditionFileDlg(QWidget* parent = nullptr);

    int m_kind = 0;
    std::string m_folder; // Windows form with trailing '\'; empty: the user folder
    std::string m_chosen; // with extension, without folder

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDelete();
    void Fill(int select);
    QListWidget* List() const { return m_list; }
    std::vector<std::string> Names() const; // GBK, as listed

private:
    std::string Folder() const;
    QListWidget* m_list = nullptr;
    std::vector<std::string> m_names;
};
