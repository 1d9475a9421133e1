#pragma once
// Geometry for the drawing tools: hit-testing a drawn line, a line clipped to
// a rectangle, and a framed text box.

#include "platform/gdi/Gdi.h"

// Distance of (x, y) from the infinite line through the two points; from
// (x1, y1) when the two points coincide.
double PointToLineDistance(double x, double y, double x1, double y1, double x2, double y2);

// One edge test of parametric clipping; 0 when the segment lies outside.
int ClipTestEdge(double p, double q, double& t0, double& t1);

// Pen style of DrawClippedLine that draws by XOR against the chart background.
constexpr int kXorPenStyle = 7;

// Draws the part of the segment inside the rectangle; 0 when none of it is.
int DrawClippedLine(CDC* dc, int x1, int y1, int x2, int y2, int left, int top, int right, int bottom, COLORREF colour,
                    int penStyle, int width);

// Fills the rectangle with brush 5, frames it and draws the text one pixel
// in from its top-left corner in the chart-text colour.
void DrawTextFormatted(CDC* dc, const RECT& r, const char* format, ...) __attribute__((format(printf, 3, 4)));
