#pragma once
// The block choosers of the block dialogs for the windows that pick a
// block or a range: the selection plan window and the warning lists.

void BindBlockChoosers();
void UnbindBlockChoosers();
