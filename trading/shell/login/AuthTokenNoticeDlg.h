#pragma once
// The notice after a login answer: what the chosen security level still
// needs (an authentication password, a certificate, an application for a
// higher security service). Notice 4 offers to apply at once or to quit;
// quitting also cancels the open login dialog.

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class CAuthTokenNoticeDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1372;
    static constexpr int IDC_QUIT = 15;
    // Asks the open login dialog to close as Cancel does.
    static constexpr UINT kExitLoginMessage = 0x5557;

    explicit CAuthTokenNoticeDlg(QWidget* parent = nullptr);

    int notice = -1;
    // Completes notice 2 (GBK); the broker's edition sets it.
    std::string servicePhone;

    BOOL OnInitDialog() override;
    void OnQuitService();

    struct Line {
        int x, y;
        std::string text; // GBK
    };
    // The painted lines of a notice (none for an unknown one).
    static std::vector<Line> LinesOf(int notice, const std::string& servicePhone);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows a notice modally over parent through the login dialogs; IDOK or
// IDCANCEL.
int ShowAuthTokenNotice(int notice, QWidget* parent, const std::string& servicePhone = {});
