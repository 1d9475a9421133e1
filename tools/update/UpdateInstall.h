#pragma once
// The download loop and the installation.
//
// The install never leaves the program folder half replaced: it first
// copies every file it will replace into the run's backup folder, then
// writes a journal ("Update\install.journal") naming each target, whether
// it existed and its mode, and the folders it will make; then it writes
// each new file beside its target and renames it over. A failure restores
// the backup and removes what the run added; a journal found at start (the
// updater died mid-install) is rolled back the same way.

#include "tools/update/UpdateState.h"

#include <string>

// Fetches every queued item through the state's transport, reporting
// progress, and installs them only when all arrived and were accepted.
// 0 only when a cancel was noticed, else 1; the result, the status and the
// detail texts tell the outcome.
int DownloadUpdateFiles(UpdateState& state);

// Installs the queue; false (with "更新未完成!" and the file named in the
// detail text) when it was rolled back.
bool InstallUpdateFiles(UpdateState& state);

// Rolls back an install that did not finish. True when there was none or
// it was rolled back; false when the journal stays for a later try.
bool RecoverInterruptedInstall(const std::string& programFolder);

// The journal's place below the program folder.
std::string InstallJournalPath(const std::string& programFolder);

// Whether a name below the program folder ('\' or '/', any case) is one of
// the updater's own files: the journal (and its temporaries), a file's
// temporary copy (".~kvm"), or anything in a backup folder
// ("Update\<stamp>_bak\"). No list or package may install over those.
bool IsUpdaterOwnFile(const std::string& relative);
