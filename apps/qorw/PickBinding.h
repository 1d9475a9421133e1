#pragma once
// 智能選股 (command 33175): the frame opens the pick window only over the
// pattern engine's results, which this binding computes.

// Installs the pattern run the frame asks before it opens the window.
void BindSmartPick();
// Takes it away with the engine and its results, before the frame goes.
void UnbindSmartPick();
