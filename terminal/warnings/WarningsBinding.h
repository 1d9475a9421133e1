#pragma once
// Puts the warning windows into the running terminal: the frame's warning
// list windows and their message 137, the server events' announcement,
// the price-level dialog of command 5350, the pages and dialogs of the
// three warning sheets and the two list units of the custom layouts.

class CMainFrame;
class CWarnGPDlg;

void InstallWarnings(CMainFrame* frame);
void UninstallWarnings();

// The open window of a kind (0 radar, 1 conditions, 2 server, 3 server
// favourites); null when none.
CWarnGPDlg* WarnWindow(int kind);
// Opens the window of a kind, or restores it when minimised.
void OpenWarnWindow(CMainFrame* frame, int kind);
// What the frame does when new server events of switched-on conditions
// arrived: the sound, 137 to both server windows, the pop-up, the units.
void AnnounceServerWarnings(CMainFrame* frame, int hits);
