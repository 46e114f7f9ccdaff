// web_bridge.h — the far end of the platform bridge in the browser: the same methods the desktop
// registers, answered by the page (links in a new tab, the photo picker as a file input, the
// language from the browser).
#pragma once

namespace web {

void installBridge();

}  // namespace web
