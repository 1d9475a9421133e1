#pragma once
// The two-choice dialog (template 990): in market mode it asks for the
// exchange of a code the rules cannot tell ("深圳股票" gives 0, "上海股票"
// 1; Escape, the close box and message 0x5532 end with IDCANCEL and leave
// 0); in redemption mode it asks between a fund
// redemption (IDOK) and a pre-arranged one (IDCANCEL). The caller reads the
// result whatever the button.

#include <functional>

#include "platform/ui/Dialog.h"

class QLabel;
class QPushButton;

class CChoiceDlg : public plat::Dialog {
public:
    static constexpr int IDD = 990;
    static constexpr int IDC_FIRST = 991;
    static constexpr int IDC_SECOND = 992;
    static constexpr int IDC_TEXT = 993;
    // The shell closes open modal dialogs with it.
    static constexpr UINT kMsgCloseModal = 0x5532;

    explicit CChoiceDlg(QWidget* parent = nullptr);

    short m_result = 0;
    int m_redemptionMode = 0;

    BOOL OnInitDialog() override;
    void OnFirst();
    void OnSecond();
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Runs the dialog through the form dialogs and returns its result.
    int Run();

private:
    QLabel* m_text;
    QPushButton* m_first;
    QPushButton* m_second;
};

// The exchange of a code for an order form: GetExchangeOfCode, and the
// dialog when it gives neither 0 nor 1.
int AskExchangeOfCode(const char* code, QWidget* parent);

// 1 when the time is earlier than the given one, else 0.
int IsTimeBefore(long long thisTime, long long other);
