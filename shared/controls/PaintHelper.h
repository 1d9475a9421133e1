#pragma once
// The drawing toolbox of the terminal's painters: gradients, colour maths,
// bitmaps with a see-through colour, bitmap shapes as regions, caption-bar
// items and the skin's named values. Every operation is free of state: the
// objects it makes are gone when it returns and the caller's DC has its
// own objects selected again.

#include "platform/gdi/Gdi.h"

#include <string>

// Windows' MulDiv: a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

class CPaintHelper {
public:
    // The platform's gradient fill is used when present; switching it off
    // selects the banded fill (4-pixel bands) the painters fall back to.
    static void SetSystemGradient(bool present);
    static bool SystemGradient();

    static void GradientFill(CDC* dc, const RECT& rect, COLORREF start, COLORREF end, BOOL horizontal);

    static COLORREF LightenColor(int amount, COLORREF colour);
    static COLORREF DarkenColor(int amount, COLORREF colour);
    static COLORREF GrayColor(COLORREF colour);
    static COLORREF MixColors(COLORREF a, int percent, COLORREF b);

    static CSize GetBitmapSize(CBitmap* bitmap);
    static CSize GetBitmapSize(UINT resourceId);
    static CSize DrawBitmap(CDC* dc, CBitmap* bitmap, int x, int y, int cx = 0, int cy = 0);
    static CSize DrawBitmap(CDC* dc, UINT resourceId, int x, int y, int cx = 0, int cy = 0);
    static void DrawTransparentBitmap(CDC* dc, int x, int y, int cx, int cy, int maskWidth, int maskHeight,
                                      COLORREF transparent, CBitmap* bitmap);
    static void DrawTransparentBitmap(CDC* dc, int x, int y, int cx, int cy, int maskWidth, int maskHeight,
                                      COLORREF transparent, UINT resourceId);
    static void DrawTransparentFromDC(CDC* dest, int x, int y, int width, int height, CDC* src, int srcWidth,
                                      int srcHeight, COLORREF transparent);
    static CSize BitmapToRegion(CRgn* region, CBitmap* bitmap, COLORREF transparent);
    static CSize BitmapToRegion(CRgn* region, UINT resourceId, COLORREF transparent);

    static void DrawLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int penStyle = PS_SOLID,
                         int penWidth = 1);
    // state 1 is the hot item.
    static void DrawCaptionMenuItem(CDC* dc, const RECT& rect, const char* text, int state, COLORREF textColour);
    static void DrawCaptionText(CDC* dc, const RECT& rect, const char* text, COLORREF fill, COLORREF textColour);

    // The number under key (key_index when index >= 0) in the module's named
    // text table; 0 when the table or key is absent.
    static int GetSkinValue(HMODULE module, const char* resourceName, const char* key, int index);
    // The same over the table's text.
    static int SkinValueFromText(const std::string& table, const char* key, int index);

    static void ShowLastError();
    // 0 Win32s, 1 other NT, 2 95, 3 98, 4 Me, 5 NT 4, 6 2000, 7 XP.
    static int WinVersionCode(bool nineFamily, int major, int minor);
    // This platform answers as the newest system the painters know (7), so
    // every caller takes its most recent look.
    static int GetWinVersion();
};
