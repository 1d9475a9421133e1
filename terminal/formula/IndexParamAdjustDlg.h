#pragma once
// The parameters of the indicator, trading system or coloured K-line a
// chart shows, with the defaults button and the removal of the indication.

#include "terminal/formula/DescFormDlg.h"

#include "platform/ui/Dialog.h"

#include <functional>

class CalcInterface;
class QFrame;

class CIndexParamAdjustDlg : public plat::Dialog {
public:
    static constexpr int IDD = 501;
    enum { IDC_PLACE = 1409, IDC_DEFAULTS = 1617, IDC_REMOVE = 1624 };

    explicit CIndexParamAdjustDlg(QWidget* parent = nullptr, CalcInterface* engine = nullptr);

    // type 0, 2 or 3; notify receives 1139 after each change and the Delete
    // key from "刪除指示".
    void SetIndex(int type, int number, int period, HWND notify);
    // For a chart without a window: what 1139 and the Delete key would do.
    std::function<void()> onChanged;
    std::function<void()> onRemove;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDefaults();
    void OnRemove();
    CDescFormDlg* Form() const { return m_form; }

private:
    void Changed();
    CalcInterface* m_engine;
    int m_type = 0, m_number = -1, m_period = 5;
    HWND m_notify = nullptr;
    tag_INDEXINFO* m_record = nullptr;
    QFrame* m_place = nullptr;
    CDescFormDlg* m_form = nullptr;
};
