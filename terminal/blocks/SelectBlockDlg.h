#pragma once
// The block choosers: "請選擇板塊" (pick a block, or add securities to one,
// with new, delete and rename at hand) and "改變范圍" (pick categories and
// blocks as block references).

#include "terminal/blocks/BlockManager.h"
#include "terminal/blocks/BlockSets.h"

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QTreeWidget;

class CSelectBlockDlg : public plat::Dialog {
public:
    static constexpr int IDD = 378;
    enum { IDC_LIST = 1032, IDC_NEW = 1292, IDC_DELETE = 1293, IDC_RENAME = 1294 };
    explicit CSelectBlockDlg(QWidget* parent = nullptr);

    // Choose mode (the default) or add mode (flag 0 with a security or a list).
    int32_t chooseOnly = 1;
    std::string code;
    int16_t market = 0;
    std::vector<int16_t> numbers;
    // Choose mode: the chosen position − 2 (−2 favourites, −1 condition
    // results, k user block k), −3 none.
    int result = -3;

    // The position add mode chose last, for the next opening.
    static int& LastPosition();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnNewBlock();
    void OnDeleteBlock();
    void OnRenameBlock();
    void OnBlockSelChanged();
    int Selected() const;
    void SelectPosition(int position);
    QListWidget* List() const { return m_list; }
    CBlockManager& Manager() { return m_manager; }

private:
    void FillBlockList();
    void BlocksChanged();
    CBlockManager m_manager{CBlockManager::Rules::Chooser};
    QListWidget* m_list;
};

class CSelectCategoryDlg : public plat::Dialog {
public:
    static constexpr int IDD = 459;
    enum { IDC_LIST = 1371 };
    static constexpr UINT kMsgFill = 2135;
    explicit CSelectCategoryDlg(QWidget* parent = nullptr);

    // The preselection on entry, the choices after OK.
    std::vector<BlockRef> refs;
    bool marketsOnly = false;
    bool singleChoice = false;

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FillList();
    void Toggle(int row);
    void OnOK() override;
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    bool Ticked(int row) const { return row >= 0 && row < ItemCount() && m_ticked[static_cast<size_t>(row)]; }
    QListWidget* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::vector<BlockRef> m_items;
    std::vector<uint16_t> m_ticked;
    QListWidget* m_list;
    bool m_filled = false;
};
