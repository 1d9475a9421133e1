#pragma once
// The virtual-key codes the analysis windows hand their units and tables.

class QKeyEvent;

constexpr int kVkEscape = 0x1B, kVkReturn = 0x0D, kVkTab = 0x09, kVkPrior = 0x21, kVkNext = 0x22, kVkUp = 0x26,
              kVkDown = 0x28, kVkAdd = 0x6B;

// The code of a key event (0 for keys the windows do not use); keypad "+"
// is VK_ADD.
int AnalysisVirtualKey(const QKeyEvent* e);
