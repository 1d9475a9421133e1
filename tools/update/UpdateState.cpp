/*
 * Builds the run's state and carries the worker's reports to the dialog, holding them during a
 * pause and dropping them after a cancel.
 */
#include "tools/update/UpdateState.h"

UpdateState::UpdateState() : pause(true, true), retry(false, false), workerEnded(false, true), startDownload(false, false)
{
}

bool UpdateState::Wait()
{
    pause.Wait(INFINITE);
    // The dialog sets the flag before it releases pause, so a woken worker sees it.
    return cancelRequested.load() == 0;
}

void UpdateState::Report(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (dialog)
        plat::SendMessageCancellable(dialog, message, wParam, lParam, &sendCancel);
}

bool UpdateState::WaitAndReport(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!Wait())
        return false;
    Report(message, wParam, lParam);
    return true;
}

std::string UpdateStagingFolder(const UpdateState& state) { return state.tempFolder + "qorupdate\\"; }
