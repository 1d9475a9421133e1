#pragma once
// The comprehensive ranking settings dialog (631): which kind goes into
// which panel of a ranking unit, edited in place at once, and the panel
// count (nine or four), which waits for OK.

#include "terminal/charts/rank/ZhSortModel.h"

#include "platform/ui/Dialog.h"

class QListWidget;
class QRadioButton;

class CZhSortSetDlg : public plat::Dialog {
public:
    static constexpr int kIdd = 631;
    static constexpr int kAllListId = 1805;
    static constexpr int kPanelListId = 1755;
    static constexpr int kAssignId = 1610;
    static constexpr int kNineId = 1381;
    static constexpr int kFourId = 1376;

    explicit CZhSortSetDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnAssign();
    void OnPanelCountChanged();
    void FillLists();

    int* arrangement = nullptr; // the unit's nine entries, edited in place
    int choice = 1;             // 0 nine panels, 1 four
    ZhSortTitles titles{};

    QListWidget* allList() const { return m_all; }
    QListWidget* panelList() const { return m_panels; }
    QRadioButton* nineButton() const { return m_nine; }
    QRadioButton* fourButton() const { return m_four; }

private:
    QListWidget* m_all = nullptr;
    QListWidget* m_panels = nullptr;
    QRadioButton* m_nine = nullptr;
    QRadioButton* m_four = nullptr;
};

class CZhSortUnit;
// Command 33536 of the layout view: the dialog over the unit; after OK the
// unit's panel count follows the choice and the unit is painted with
// refresh. The dialog's result.
int RunZhSortSettings(CZhSortUnit& unit, QWidget* parent);
