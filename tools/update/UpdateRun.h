#pragma once
// The run of one update without the wizard: the list, the comparison, the
// downloads and the install, reporting to the state's window. The wizard's
// worker runs the same steps; the updater uses this while no wizard is set.

#include "tools/update/UpdateState.h"

#include <string>

// The user's own temporary folder of the updater, Windows form with a
// trailing '\': "<$TMPDIR or /tmp>/kelvamor-<uid>", mode 0700. Empty when it
// is a link, not a folder, or someone else's.
std::string UpdateTempFolder();

// Fills the program folder (the current folder), the temp folder, the
// transport (when none is set: file:, web addresses and the quote host)
// and the quote-host switch of connect.cfg, and removes what an earlier
// run left in the staging folder. False when there is no safe temp folder.
bool PrepareUpdateRun(UpdateState& state);

// The list download and the comparison, then the downloads and the
// install; the result of the state. With waitForStart (the wizard) the
// downloads wait for the state's start-download event, which the user's
// second "下一步>" sets; a cancel set meanwhile ends the run with 0.
int RunUpdateSteps(UpdateState& state, bool waitForStart = false);

// Starts the client again: the tag (a plain file name) in the program
// folder, with "connect". False when it cannot be started.
bool RestartClient(const UpdateState& state);

// Serves "file:" addresses from the local disk: what the updater can fetch
// before its network transport is in, and what the tests stage files with.
UpdateTransport LocalFileTransport();
// The local path a "file:" address names; empty for any other address.
std::string LocalPathOfUrl(const std::string& url);
