#pragma once
// Blocks as sets: "股票組合計算" (combine two categories and save the result
// as a block; modeless), "該股票包括在下列自定義板塊中" (the blocks that hold
// one security, remove it from the ticked ones; modal) and "所屬板塊" (every
// category and navigation table that names a security; modeless, following
// the active view on request).

#include "terminal/blocks/BlockSets.h"
#include "terminal/blocks/NavigationHits.h"

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CDragListCtrl;
class CLinkStatic;
class QCheckBox;
class QComboBox;
class QLabel;
class QTreeWidget;

class CBlockSetOpDlg : public plat::Dialog {
public:
    static constexpr int IDD = 575;
    enum {
        IDC_FIRST = 28, IDC_SECOND = 42, IDC_COMPUTE = 44, IDC_SAVE = 1, IDC_CLOSE = 2,
        IDC_OP = 1761, IDC_RESULT = 1220, IDC_NAME1 = 1762, IDC_NAME2 = 1763, IDC_CAPTION = 1764,
    };
    CBlockSetOpDlg(HWND frame, QWidget* parent = nullptr);

    BlockRef operands[2];
    std::vector<int16_t> result;

    BOOL OnInitDialog() override;
    void OnChooseFirst() { Choose(0); }
    void OnChooseSecond() { Choose(1); }
    void SetOperand(int which, const BlockRef& ref);
    void SetOperation(int op);
    void OnCompute();
    // 存為板塊: the dialog stays open.
    void OnOK() override;
    // 關閉: the frame destroys the window.
    void OnCancel() override;
    void OnResultDblClk(int row);
    CDragListCtrl* ResultList() const { return m_result; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Choose(int which);
    HWND m_frame;
    QComboBox* m_op;
    CDragListCtrl* m_result;
    CLinkStatic* m_names[2];
    QLabel* m_caption;
};

class CStockBlocksDlg : public plat::Dialog {
public:
    static constexpr int IDD = 636;
    enum { IDC_LIST = 1303, IDC_REMOVE = 36, IDC_ALL = 1408, IDC_NONE = 43 };
    explicit CStockBlocksDlg(QWidget* parent = nullptr);

    std::string code;
    int16_t market = 0;

    BOOL OnInitDialog() override;
    void OnRemove();
    void TickAll(bool tick);
    QTreeWidget* List() const { return m_list; }

private:
    QTreeWidget* m_list;
};

class CStockOwnerBlocksDlg : public plat::Dialog {
public:
    static constexpr int IDD = 568;
    enum { IDC_FOLLOW = 1881, IDC_CATEGORIES = 1759, IDC_NAVIGATION = 1755 };
    static constexpr UINT kMsgShowStock = 6040;
    static constexpr UINT kFollowTimer = 256;
    static constexpr size_t kMaxCategoryHits = 284;

    struct CategoryHit {
        std::string name;
        int count = 0;
        int categoryId = 0;
    };

    CStockOwnerBlocksDlg(HWND frame, QWidget* parent = nullptr);
    ~CStockOwnerBlocksDlg() override;

    // The follow option, carried from one opening to the next.
    static int& FollowSetting();

    int current = -1;
    std::vector<CategoryHit> categoryHits;
    std::vector<NavHit> navigationHits;

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnShowStock(int number);
    void OnFollowTick();
    // Enter or a double click: the grid shows the hit of the list with the focus.
    void OnOK() override;
    void OpenCategoryHit(int row);
    void OpenNavigationHit(int row);
    void OnCancel() override;
    QTreeWidget* CategoryList() const { return m_left; }
    QTreeWidget* NavigationList() const { return m_right; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    HWND m_frame;
    QCheckBox* m_follow;
    QTreeWidget* m_left;
    QTreeWidget* m_right;
};

// The category hits of a security: user blocks (not the two reserved ones),
// regions, industries, special blocks, concept blocks; at most 284.
std::vector<CStockOwnerBlocksDlg::CategoryHit> FindCategoryHits(int16_t number);
