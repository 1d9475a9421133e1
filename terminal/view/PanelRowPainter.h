#pragma once
// The quote panels' column of labelled values: rows prepared by the panel
// units, drawn two cells to a line.

#include "platform/gdi/Gdi.h"

#include <cstdint>

// Row kinds: 0 a separator line, 1..13 a value (see DrawFieldRows).
struct PanelFieldRow {
    char label[13];      // simplified text, converted when drawn
    uint8_t kind;
    uint8_t rightCell;   // 1: the right-hand cell, which ends the line
    int32_t value;       // all bytes 0xF8: no value
    float fvalue;        // all bytes 0xF8: no value
    const char* text;    // kind 11 (simplified text)
};

// A value field filled with these bytes is not drawn.
constexpr uint8_t kNoValueByte = 0xF8;
bool IsNoValue(int32_t v);
bool IsNoValue(float v);
int32_t NoValueInt();
float NoValueFloat();

// Returns the y below the last row drawn; stops before the first row that
// does not fit above bottom and returns its y.
int DrawFieldRows(CDC* dc, int width, int bottom, int top, int count, const PanelFieldRow* rows, int decimals,
                  float reference, int lineHeight, int separatorHeight);
