#pragma once
// The cost distribution settings dialog (567): the shape, the decay factor
// and the far and near day lists, on two tabs. It writes cbset.dat and hands
// its record to the unit only on a closing OK.

#include "terminal/charts/side/CbSettings.h"

#include "platform/ui/Dialog.h"

class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabBar;

class CCbSetDlg : public plat::Dialog {
public:
    static constexpr int kIdd = 567;
    static constexpr int kUniformId = 1172;
    static constexpr int kTriangularId = 1175;
    static constexpr int kFactorId = 2009;
    static constexpr int kTabId = 1109;
    static constexpr int kListId = 2930;
    static constexpr int kDayId = 2934;
    static constexpr int kAddId = 1013;
    static constexpr int kDeleteId = 1091;

    explicit CCbSetDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The tab's list (0 far, 1 near) shown; the list box refilled.
    void OnTabChange(int tab);
    void OnAdd();
    void OnDelete();

    float factor = 1.0f;
    int dayValue = 40;
    int shapeIndex = 1;
    CbSettings record = CbDialogDefaults(); // the working copy
    int tab = 0;

    // The list box as shown: item data (N) and the selected row (-1 none).
    std::vector<int> ListDays() const;
    int ListSelection() const;
    void SelectRow(int row);
    QListWidget* list() const { return m_list; }

private:
    // The standard exchange from the controls: false after its message.
    bool TakeFactor();
    bool TakeDayValue();
    void TakeShape();
    void FillList();
    int16_t* Days() { return tab == 1 ? record.nearDays : record.farDays; }
    int16_t& Count() { return tab == 1 ? record.nearCount : record.farCount; }

    QRadioButton* m_uniform = nullptr;
    QRadioButton* m_triangular = nullptr;
    QLineEdit* m_factor = nullptr;
    QTabBar* m_tabs = nullptr;
    QListWidget* m_list = nullptr;
    QLineEdit* m_day = nullptr;
};
