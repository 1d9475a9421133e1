#pragma once
// The quote grid as a unit of the custom layouts: its constructor for unit
// type 8 and the operations the layout view asks of it.

// Registers the one and provides the other; the shell calls it once before
// a layout view opens.
void InstallLayoutGrids();
