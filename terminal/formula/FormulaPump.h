#pragma once
// The message pump of the formula tools' long loops (screening, plans,
// trading-system tests, optimisation): called between steps, it hands the
// GUI its waiting messages at most once every 20 ms and never sleeps, so a
// loop over thousands of securities keeps its speed and a press of the
// stop button is seen at the next step.

#include <functional>

// Replaces the pump while set (the tests press buttons from it).
std::function<void()>& FormulaPumpHook();
// Pumps when 20 ms have passed since the last pump (or calls the hook).
void FormulaPumpIfDue();
