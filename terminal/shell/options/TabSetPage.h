#pragma once
// The page "標簽" of the system options sheet: which category tabs the
// quote grid's switch bar shows and in which order. The tree offers every
// tab there is, the list shows the current ones (the live tab list, edited
// in place); OK saves hqtab.dat and tells the lists, Cancel reads it back.

#include "terminal/controls/PropertySheet.h"
#include "terminal/userfiles/QuoteTabs.h"

#include <vector>

class QTreeWidget;

class CTabSetPage : public CPropertyPage {
public:
    explicit CTabSetPage(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // "添加 >": the tree's selection; false when nothing was added.
    bool OnAdd();
    // "< 移去".
    void OnRemove();
    void OnMove(bool up);
    // "恢復缺省".
    void OnRestoreDefaults();

    QTreeWidget* tree() const { return m_tree; }
    QTreeWidget* list() const { return m_list; }

private:
    void FillList(int select);
    std::vector<QuoteTabEntry> m_defaults;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_list = nullptr;
};
