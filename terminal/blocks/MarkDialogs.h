#pragma once
// Many securities at once through a check-box list: "批量操作本屏股票" (the
// securities of a screen or of the clipboard: add to a block, remove from
// the screen's block, mark or unmark) and "標記管理" (the marked securities by
// mark kind).

#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CDragListCtrl;
class QCheckBox;
class QMenu;
class QTreeWidget;

// Runs the mark-text dialog for one security; true on OK (the note stored).
using MarkTextRunner = std::function<bool(QWidget* owner, int16_t number)>;
MarkTextRunner& MarkTextDialogRunner();

// The symbols of the list: "①".."⑥", "文字" for 7 (GBK); empty otherwise.
const char* MarkListSymbol(int mark);
// The same as shown.
QString MarkListShown(int mark);

// What both dialogs share: the list of securities with check boxes and the
// mark commands.
class CMarkListDlg : public plat::Dialog {
public:
    enum { IDC_LIST = 1303, IDC_ADD = 27, IDC_ALL = 1408, IDC_NONE = 43, IDC_MARK = 1897 };
    static constexpr UINT kCmdUnmark = 33670;
    static constexpr UINT kCmdFirstMark = 33671;
    static constexpr UINT kCmdLastMark = 33680;

    explicit CMarkListDlg(QWidget* parent);
    QTreeWidget* List() const { return m_list; }
    std::vector<int16_t> TickedNumbers() const;
    void TickAll(bool tick);
    // 加入到板塊; true when securities were added.
    bool OnAddToBlock();
    // 33670 and 33671-33680.
    void OnMarkCommand(UINT command);
    // The drop-down of 1897.
    QMenu* MarkMenu();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void AfterMarksChanged() {}
    void AddRow(int16_t number, bool ticked, int mark);
    QTreeWidget* m_list;
    QMenu* m_menu = nullptr;
};

class CBatchStockOpDlg : public CMarkListDlg {
public:
    static constexpr int IDD = 569;
    enum { IDC_REMOVE = 36 };
    explicit CBatchStockOpDlg(QWidget* parent = nullptr);

    int clipboardMode = 0;
    std::vector<int16_t> numbers;
    int noDelete = 1;
    int sourceKind = 14;
    int sourceNumber = -1;
    int removed = 0;
    int topmost = 0;

    BOOL OnInitDialog() override;
    void OnRemove();
    // Whether "從板塊中刪除" may act on the source block.
    bool CanRemove() const;
};

class CMarkManagerDlg : public CMarkListDlg {
public:
    static constexpr int IDD = 767;
    static constexpr int kFilterIds[7] = {1895, 1896, 1899, 1900, 1901, 1902, 1903};
    explicit CMarkManagerDlg(QWidget* parent = nullptr);

    int filters[7] = {};
    std::vector<int16_t> listed;

    BOOL OnInitDialog() override;
    void Fill();
    void SetFilter(int mark, bool on);

protected:
    void AfterMarksChanged() override { Fill(); }

private:
    QCheckBox* m_filters[7] = {};
};
