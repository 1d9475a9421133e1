#pragma once
// The terminal's one formula engine object and the indicator names it puts
// into the terminal's tables.

#include "outside/qalcen/CalcInterface.h"

struct GenieTableRow;

// Creates and initialises the engine on first need; 1 ready, 0 when its
// initialisation failed (the next call tries again).
int InitCalcEngine();
void DeleteCalcEngine();
// The engine, or null before a successful InitCalcEngine.
CalcInterface* GetCalcEngine();

// The 22 often-used indicators, 14-byte slots.
extern const char kOftenUsedIndicators[22][14];

// Writes "%s%s" (short and long name, at most 20 bytes) or "未知指标" for
// each often-used indicator into rows of rowBytes bytes, no more than
// rowCount rows; the number of rows written.
int FillIndicatorFunctionNames(char* rows, int rowCount, int rowBytes);
// Writes ".3%02d %s%s" (cut to 39 bytes) or "未知指标" likewise.
int FillOftenUsedIndicatorCommands(char* rows, int rowCount, int rowBytes);
// The same into the texts of the genie table's often-used rows: from the row
// whose number is 301 on, never past the table's rows nor its end row. The
// number of rows written.
int FillOftenUsedIndicatorCommands(GenieTableRow* table, int tableRows);
