#pragma once
// The frame's own pictures: the toolbar's command icons (resource 128 by
// command id) and the frames of the product animation (resource 446),
// drawn here in code. A registered image replaces a drawn one.

#include "platform/base/WinTypes.h"

#include <QImage>
#include <vector>

namespace frame {

void SetFrameBitmap(UINT id, const QImage& image);
// 16 x 16 icon of a toolbar command; a null image for an unknown id.
QImage ToolbarIcon(UINT commandId);
// The looping frames of animation 446 (80 x 20 each).
std::vector<QImage> AnimationFrames();

} // namespace frame
