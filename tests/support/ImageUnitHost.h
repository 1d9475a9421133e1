#pragma once
// A unit's owner view whose surface is a plain image: the unit draws
// straight on it, as on the view's screen DC.

#include "platform/gdi/Gdi.h"
#include "terminal/view/units/Unit.h"

#include <QImage>

namespace qortest {

class ImageUnitHost : public CUnitHost {
public:
    ImageUnitHost(int width, int height) : image(width, height, QImage::Format_RGB32), dc(&image) {}
    HWND UnitHostWindow() const override { return nullptr; }
    QuoteRequest UnitQuoteRequest(int) override { return {}; }
    CDC* AcquireUnitDC() override { return &dc; }
    void ReleaseUnitDC(CDC*) override {}
    QImage image;
    CDC dc;
};

} // namespace qortest
