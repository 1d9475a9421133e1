#pragma once
// Two program-wide switches between the long calculations and the data
// download. GUI thread only.

// Set while the pattern engine computes its batch (its progress window pumps
// messages, so other windows keep running).
bool& TerminalBusyFlag();
// Set by the day-data download when it starts writing day files; the pattern
// engine clears it when it recomputes and refuses its cache while it is set.
bool& HistoryChangedFlag();
// Long runs in their own windows (selection plans, tests, optimisation)
// count themselves in and out; the busy flag stays set while any runs, so
// one window ending never clears it under another.
void BeginBusyTask();
void EndBusyTask();
int BusyTaskCount();
