#pragma once
// Designated trading (3029) and repo designation (3030) of the account's
// Shanghai A shareholder codes (dialog 1443): the codes still to designate
// are listed, and each ticked one is designated by a buy of 1 of "799999"
// (or "799997") at 1.00; a success sets the mode's bit of the entry's flag.

#include "trading/account/TickedListForm.h"
#include "trading/shell/dispatch/FunctionForm.h"

namespace spectrade {

// The bit a mode sets: 2 designated trading, 1 repo designation.
int ModeBit(bool repo);
// Whether an entry is listed in the mode: Shanghai A with neither bit of
// the mode set (flag 0 or the other mode's bit alone).
bool Listed(int market, int flag, bool repo);
// The security of the designation.
const char* DesignationCode(bool repo);

} // namespace spectrade

class CSpecTrade : public tickedrows::ListForm {
public:
    static constexpr int IDD = 1443;
    enum : int { IDC_CAPTION = 1506, IDC_LIST = 1062, IDC_ALL = 1503, IDC_NONE = 1739, IDC_DESIGNATE = 1740,
                 IDC_OUTPUT = 1455 };

    CSpecTrade();
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void Fill();
    void Designate();

    bool RepoMode() const { return m_repo; }

protected:
    void OnStart() override { Fill(); }
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    void OnRowPicked() override;

private:
    const char* Label() const { return m_repo ? "回购" : "交易"; }
    void OnAnswer(const formkit::FormReply& r);
    void Finish();

    bool m_repo = false;
};

// Registers the form with the function dispatcher (3029, 3030).
void RegisterSpecTradeForm();
