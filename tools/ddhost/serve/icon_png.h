// The module's icons as the page shows them: a picture object from an icon resource, encoded as PNG.
#pragma once

#include <qvr/objects.h>

#include <string>

namespace ddhost {

// The picture as a PNG file's bytes; empty when the picture has no pixels or a layout PNG cannot carry.
std::string picture_png(IQvrPicture& picture);

}  // namespace ddhost
