// Kelvamor, the updater: everything it does starts from its application object.
#include "platform/ui/MessageBox.h"
#include "tools/update/KelvamorApp.h"
#include "tools/update/UpdateWizardDlg.h"

// What the program binds before its application object starts; the
// program guard test runs it too.
void BindProgram()
{
    // Unattended runs have no one to click through the wizard.
    static CUpdateWizardDialogs wizard;
    static CUnattendedUpdate unattended;
    if (plat::IsUnattendedRun())
        UpdateDialogs::Provide(&unattended);
    else
        UpdateDialogs::Provide(&wizard);
}

#ifndef QOR_PROGRAM_BINDING_ONLY
int main(int argc, char** argv)
{
    BindProgram();
    return KelvamorMain(argc, argv);
}
#endif
