#pragma once
// The function tree of one left page: its items come from the headless
// tree builder; a click, Enter or a function key opens the item's function
// through the dispatcher, and the tree's selection follows the function
// opened last.

#include "platform/wnd/Wnd.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/dispatch/FunctionForm.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"

#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>

class CPelwoView : public QTreeWidget, public plat::Wnd {
public:
    static constexpr UINT kFunctionKeyMessage = 0x0400 + 264; // WM_USER + 264
    static constexpr UINT kAddToQuickList = 0x5566;
    static constexpr UINT kSelectAndOpen = 0x5567;
    static constexpr UINT kLayoutAgain = 0x5568;
    static constexpr UINT kFunctionOpened = 0x5569;
    static constexpr UINT kPageShownAgain = 0x5576;
    static constexpr UINT kColoursChanged = 0x5542;
    static constexpr int kAddCommand = 1744;
    static constexpr int kPopupMenu = 403;
    // Pixels the rows have beyond the style's height.
    static constexpr int kExtraItemHeight = 2;
    explicit CPelwoView(int pageId = kPageStock, QWidget* parent = nullptr);
    ~CPelwoView() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int pageId() const { return m_pageId; }
    void setPageId(int pageId) { m_pageId = pageId; }

    // The first update: icons, font, colours, the tree. Runs once.
    void OnInitialUpdate();
    bool built() const { return m_built; }
    void BuildFunctionTree();

    void OpenFunction(int functionId, const std::string& text, const dispatch::HandedCode& handed = {});
    void OpenStartFunction();
    // The sell form and the fund forms, with the code handed to them.
    void OpenSellForm(const dispatch::HandedCode& handed);
    void OpenFundForm(int index, const dispatch::HandedCode& handed);
    void OpenInvestForm();
    void OpenDownloadForm();
    // A page switch with AUTOCHANGEGNFACE: the current item opens again.
    void ReopenCurrentFunction();

    // The item (0: none) whose record has the record's function id, three
    // levels deep; its handle is stored into the record.
    QTreeWidgetItem* FindTreeItemById(FunctionItem& record) const;
    QTreeWidgetItem* ItemOfHandle(uint32_t handle) const;
    // The record of an item (null for none).
    FunctionItem* RecordOf(QTreeWidgetItem* item) const;
    QTreeWidgetItem* currentFunctionItem() const { return m_current; }
    QTreeWidgetItem* forcedStartItem() const { return m_forced; }
    QTreeWidgetItem* functionKeyItem(int vk) const;
    // The rows the tree was built from.
    const std::vector<trees::TreeRow>& rows() const { return m_rows; }

    // The page of the function opened last from any tree, and its item.
    static int LastOpenedPage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool OnItemLabel(QTreeWidgetItem* item, const QPoint& pos) const;
    bool IsGroupItem(QTreeWidgetItem* item) const;
    void SelectItem(QTreeWidgetItem* item);
    void OpenItem(QTreeWidgetItem* item);
    void OpenFunctionKey(int vk);
    void ClearSelectionState();

    int m_pageId;
    bool m_built = false;
    std::vector<trees::TreeRow> m_rows;
    std::vector<std::unique_ptr<FunctionItem>> m_records;
    std::map<uint32_t, QTreeWidgetItem*> m_byHandle;
    QTreeWidgetItem* m_first = nullptr;
    QTreeWidgetItem* m_current = nullptr;
    QTreeWidgetItem* m_rightClicked = nullptr;
    QTreeWidgetItem* m_forced = nullptr;
    QTreeWidgetItem* m_buy = nullptr;
    QTreeWidgetItem* m_sell = nullptr;
    QTreeWidgetItem* m_cancel = nullptr;
    QTreeWidgetItem* m_query = nullptr;
    QTreeWidgetItem* m_fund[6] = {};
    QTreeWidgetItem* m_analysis = nullptr;
    QTreeWidgetItem* m_download = nullptr;
};
