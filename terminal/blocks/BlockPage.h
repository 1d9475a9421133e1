#pragma once
// The block manager page "板塊" of the system settings sheet, the block name
// dialog and the text-import dialog. The page edits through CBlockManager;
// the sheet's host reads the manager when the sheet closes.

#include "terminal/blocks/BlockManager.h"

#include "terminal/controls/PropertySheet.h"
#include "platform/ui/Dialog.h"

#include <string>

class CDragListCtrl;
class CLinkStatic;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

// Display text of a program text (GBK, simplified) and of a stored one (GBK
// as the user typed it).
QString BlockShown(const char* gbk);
QString BlockStored(const std::string& gbk);

class CBlockNameDlg : public plat::Dialog {
public:
    static constexpr int IDD = 376;
    enum { IDC_NAME = 1290, IDC_SHORT = 1037 };
    explicit CBlockNameDlg(QWidget* parent = nullptr);

    std::string name;      // GBK
    std::string shortName; // ASCII
    int newMode = 1;

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnNameChanged();
    QLineEdit* m_name;
    QLineEdit* m_short;
};

class CImportTextDlg : public plat::Dialog {
public:
    static constexpr int IDD = 782;
    enum { IDC_TEXT = 1473, IDC_LOAD = 3 };
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;
    explicit CImportTextDlg(QWidget* parent = nullptr);

    // The text taken on OK.
    QString text;
    // Loads a file into the box; false when it cannot be read.
    bool LoadFile(const std::string& winPath);
    void OnLoadFile();
    void OnOK() override;
    QPlainTextEdit* Edit() const { return m_edit; }

private:
    QPlainTextEdit* m_edit;
};

class CBlockPage : public CPropertyPage {
public:
    static constexpr int IDD = 248;
    enum {
        IDC_LABEL = 1034, IDC_MEMBERS = 1028, IDC_BLOCKS = 1029,
        IDC_NEW = 257, IDC_DELETE = 258, IDC_RENAME = 259, IDC_BLOCK_UP = 1594, IDC_BLOCK_DOWN = 1595,
        IDC_ADD = 1011, IDC_REMOVE = 1010, IDC_CLEAR = 1012, IDC_STOCK_UP = 1592, IDC_STOCK_DOWN = 1593,
        IDC_EXPORT = 910, IDC_IMPORT = 911, IDC_IMPORT_TEXT = 912,
    };
    explicit CBlockPage(QWidget* parent = nullptr);

    CBlockManager& Manager() { return m_manager; }
    CDragListCtrl* MemberList() const { return m_members; }
    QTreeWidget* BlockList() const { return m_blocks; }

    BOOL OnInitDialog() override;
    void FillBlockList();
    void FillStockList();
    void OnBlockSelChanged();
    void OnNewBlock();
    void OnDeleteBlock();
    void OnRenameBlock();
    void MoveBlock(bool up);
    void OnAddStock() { AddStockByGenie(0); }
    void AddStockByGenie(char first);
    void OnRemoveStocks();
    void OnClearStocks();
    void OnStockUp() { StepStock(-1); }
    void OnStockDown() { StepStock(1); }
    void OnExportBlock();
    void OnImportBlock();
    void OnImportFromText();
    bool GenieOpen() const { return m_genieOpen; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool TakeKey(QKeyEvent* e);
    void StepStock(int direction);
    void EnableMemberButtons(bool enable);
    void SelectBlockItem(int position);

    CBlockManager m_manager;
    CLinkStatic* m_label;
    CDragListCtrl* m_members;
    QTreeWidget* m_blocks;
    bool m_genieOpen = false;
    bool m_filling = false;
};
