// Kelvamor, the updater: everything it does starts from its application object.
#include "platform/ui/MessageBox.h"
#include "tools/update/KelvamorApp.h"
#include "tools/update/UpdateWizardDlg.h"

int main(int argc, char** argv)
{
    // Unattended runs have no one to click through the wizard.
    if (!plat::IsUnattendedRun())
        InstallUpdateWizard();
    return KelvamorMain(argc, argv);
}
