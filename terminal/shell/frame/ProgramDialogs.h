#pragma once
// The two dialogs that ask for a program: the path of a program that could
// not be started (424) and the choice among the order programs of a
// connect.cfg (637). The frame's program commands and the external-programs
// settings page use them.

#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

class QLineEdit;
class QTreeWidget;

// Dialog 424 "程序路徑": a prompt and a path, with a file chooser.
class CProgramPathDlg : public plat::Dialog {
public:
    static constexpr int IDD = 424;
    enum { IDC_PROMPT = 1343, IDC_PATH = 1324, IDC_BROWSE = 1603 };
    static constexpr int kPathMax = 255;

    explicit CProgramPathDlg(QWidget* parent = nullptr);
    // Set before DoModal (GBK): the caption ("程序路径" when empty), the
    // prompt and the path; the path is read back after IDOK.
    std::string caption;
    std::string prompt;
    std::string path;
    // The file chooser of "瀏覽..." (native path; empty: given up); a file
    // dialog unless set.
    std::function<std::string()> chooseFile;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();

private:
    QLineEdit* m_edit;
};

// Dialog 637 "委托程序選擇": the order programs of a connect.cfg, one row
// each; the row's data is its index (0 the main program).
class CWtChooseDlg : public plat::Dialog {
public:
    static constexpr int IDD = 637;
    enum { IDC_LIST = 1818 };

    explicit CWtChooseDlg(std::string connectCfg, QWidget* parent = nullptr);
    int selected = 0; // preselected, and the choice after IDOK

    BOOL OnInitDialog() override;
    void OnOK() override;
    QTreeWidget* List() const { return m_list; }

private:
    std::string m_cfg;
    QTreeWidget* m_list;
};
