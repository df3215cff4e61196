// Where the preview picture goes.
#pragma once

#include "ConverterWindow.h"

// The image takes the list's top and height, a width that keeps the picture's proportions
// (rounded half to even) and is centred in the group box (halved toward zero).
WidgetRect PlacePreview(const PictureSize& picture, const WidgetRect& list, int group_width);
