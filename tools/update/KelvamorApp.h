#pragma once
// The updater's application object: one updater per user, the start-up
// recovery of an interrupted install, the command line, the two close
// messages, then the wizard (or the plain run of an unattended updater).

#include "platform/ipc/NamedMutex.h"
#include "tools/update/UpdateDialogs.h"
#include "tools/update/UpdateState.h"

#include <memory>
#include <string>

// The run of an unattended updater: the same steps without pages, the
// outcome in a box; no one gives credentials.
class CUnattendedUpdate final : public UpdateDialogs {
public:
    int RunWizard(UpdateState& state) override;
    bool AskCredentials(UpdateState& state, bool proxy, const std::string& where, std::string& user,
                        std::string& password) override;
};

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
