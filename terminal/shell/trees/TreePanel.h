#pragma once
// The panels of the function-tree bar: a tree with the terminal's own
// scroll bar beside it. A selected leaf becomes one message 6400 to the main
// window (wParam the panel's number, lParam the item's value). Typing in a
// panel opens the keyboard genie. CGnTree lists screens and tools, CGpTree
// categories and blocks, CZbTree formulas, CZxTree the broker's information.

#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CMyTreeCtrl;
class CSkinScrollBar;
class QTreeWidgetItem;

// What the main frame's rebuild commands need of a panel.
class ITreeRebuild {
public:
    virtual ~ITreeRebuild() = default;
    virtual const char* TreeKind() const = 0;
    virtual void RebuildTree() = 0;
};

class CTreePanel : public QWidget, public plat::Wnd, public ITreeRebuild {
public:
    CTreePanel(QWidget* parent, int treeId, int scrollId, int panelNumber, bool reselectOnClick);
    ~CTreePanel() override;
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ApplyTreeColors(COLORREF background, COLORREF text);
    CMyTreeCtrl* Tree() const { return m_tree; }
    CSkinScrollBar* ScrollBar() const { return m_scroll; }
    int PanelNumber() const { return m_panelNumber; }
    // Where message 6400 goes (the main frame unless set).
    static HWND& Target();

    // The item's value; folders without one give 0xFFFFFFFF.
    static uint32_t ItemData(const QTreeWidgetItem* item);
    // Runs what selecting the item does (a leaf only).
    virtual void OnLeafSelected(QTreeWidgetItem* item);

protected:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image, uint32_t data,
                             bool hasData = true);
    // A GBK text as the display shows it (through ConvertText), and a GBK
    // text shown as stored.
    static QString Shown(const char* gbk);
    static QString Stored(const char* gbk);
    void ClearTree();
    static void SetItemImage(QTreeWidgetItem* item, int image);
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void SyncScrollBar();
    void LogShownItems();

private:
    CMyTreeCtrl* m_tree = nullptr;
    CSkinScrollBar* m_scroll = nullptr;
    int m_panelNumber;
    bool m_reselect;
    bool m_justSelected = false;
    int m_genieBusy = 0;
};

class CGnTree : public CTreePanel {
public:
    explicit CGnTree(QWidget* parent = nullptr);
    const char* TreeKind() const override { return "CGnTree"; }
    void RebuildTree() override;
};

class CGpTree : public CTreePanel {
public:
    explicit CGpTree(QWidget* parent = nullptr);
    const char* TreeKind() const override { return "CGpTree"; }
    void RebuildTree() override;
};

class CZbTree : public CTreePanel {
public:
    explicit CZbTree(QWidget* parent = nullptr);
    const char* TreeKind() const override { return "CZbTree"; }
    void RebuildTree() override;
};

class CZxTree : public CTreePanel {
public:
    explicit CZxTree(QWidget* parent = nullptr);
    const char* TreeKind() const override { return "CZxTree"; }
    void RebuildTree() override;
    void OnLeafSelected(QTreeWidgetItem* item) override;
    // The user's information right level (from the user verification).
    static int& UserRightLevel();

private:
    // Web addresses of the leaves that carry one, by item: node codes of any
    // size still reach the news view.
    std::map<const QTreeWidgetItem*, std::string> m_addresses;
};

// Registers the four panel kinds with the tab bar (before the frame's tree
// bar is made).
void RegisterTreePanelKinds();
// The special drawing formulas (name, description).
struct SpecialDrawEntry {
    const char* name;
    const char* description;
};
extern const SpecialDrawEntry kSpecialDrawTable[8];
// Often-used indicators' row text of the function tree: ".3%02d name desc".
std::string OftenUsedRowText(int index, const char* formulaName);
// The 18 built-in category lists, and the region and industry block names
// in code order.
extern const char* const kCategoryListNames[18];
extern const char* const kRegionBlockNames[32];
extern const char* const kIndustryBlockNames[52];
