#pragma once
// The account-service forms the function tree opens: the shareholder,
// order-record, trade-mode, agreement and custom pages (CWTSelectGDDlg),
// the notification appointments (CQueryCall), designated trading
// (CSpecTrade) and the value-added services (CXlClientInfo); and the
// warrant risk dialog the warrant service view asks.

// Registers the four forms with the function dispatcher and the risk
// dialog with the warrant service view.
void RegisterAccountForms();
