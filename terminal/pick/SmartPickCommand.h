#pragma once
// The main frame's smart-pick command: makes the terminal's one pattern
// engine and runs its batch, with the progress window on the frame.

#include "terminal/pick/SmartPickEngine.h"

// The host of the running terminal: the core's history question and the
// progress window on the owner.
class CWindowedPickHost : public ISmartPickHost {
public:
    std::unique_ptr<ISmartPickProgress> OpenProgress(HWND owner, const char* text, int upper, int step) override;
};

// Creates the engine and runs the batch. 1 when results are available (the
// engine stays for the pick window); 0 when the user declined or nothing was
// computed (the engine is deleted). host null: the windowed host.
int RunSmartPickCommand(HWND owner, ISmartPickHost* host = nullptr);
