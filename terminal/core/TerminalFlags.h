#pragma once
// Two program-wide switches between the long calculations and the data
// download. GUI thread only.

// Set while the pattern engine computes its batch (its progress window pumps
// messages, so other windows keep running).
bool& TerminalBusyFlag();
// Set by the day-data download when it starts writing day files; the pattern
// engine clears it when it recomputes and refuses its cache while it is set.
bool& HistoryChangedFlag();
