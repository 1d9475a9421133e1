#pragma once
// The chart unit classes' constructors, registered with the unit framework
// by the program that shows chart screens (once, at start-up; again is
// harmless).

void RegisterChartUnits();
