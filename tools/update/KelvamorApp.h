#pragma once
// The updater's application object: one updater per user, the start-up
// recovery of an interrupted install, the command line, the two close
// messages, then the wizard (or, while none is set, the plain run).

#include "platform/ipc/NamedMutex.h"
#include "tools/update/UpdateState.h"

#include <memory>

// The wizard's modal run; returns when it closed. Set by the wizard's code.
using UpdateWizardRunner = int (*)(UpdateState& state);
void SetUpdateWizardRunner(UpdateWizardRunner runner);

class CKelvamorApp {
public:
    // The program's whole start; the process's exit value.
    int InitInstance(int argc, const char* const* argv);
    int ExitInstance();
    UpdateState& State() { return m_state; }

    // The mutex that keeps a second updater from starting.
    static constexpr const char* kMutexName = "Global\\Qor自动HTTP升级工具";

private:
    std::unique_ptr<plat::NamedMutex> m_mutex;
    UpdateState m_state;
};

// The program's main: a QApplication and the application object.
int KelvamorMain(int argc, char** argv);
