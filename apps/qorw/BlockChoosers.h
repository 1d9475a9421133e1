#pragma once
// The terminal's block dialogs for the windows that pick a block or a range:
// the selection windows, smart pick, the warning lists and the popularity
// window.

void BindBlockChoosers();
void UnbindBlockChoosers();
