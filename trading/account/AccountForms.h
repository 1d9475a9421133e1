#pragma once
// The account-service forms the function tree opens: the shareholder,
// order-record, trade-mode, agreement and custom pages (CWTSelectGDDlg),
// the notification appointments (CQueryCall), designated trading
// (CSpecTrade) and the value-added services (CXlClientInfo).

// Registers the four forms with the function dispatcher.
void RegisterAccountForms();
