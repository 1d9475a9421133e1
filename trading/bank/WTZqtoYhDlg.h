#pragma once
// Money from the securities account to the bank: the transfer form's
// second direction (slot of function 900 other than 0).

#include "trading/bank/WTYhtoZqDlg.h"

class CWTZqtoYhDlg : public CWTYhtoZqDlg {
public:
    CWTZqtoYhDlg() : CWTYhtoZqDlg(1) {}
};
