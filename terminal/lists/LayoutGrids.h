#pragma once
// The quote grid as a unit of the custom layouts: its constructor for unit
// type 8 and the operations the layout view asks of it.

// Installs both; the shell calls it once before a layout view opens.
void InstallLayoutGrids();
