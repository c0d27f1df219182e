/*
 * Keeps the listening recorder in one global pointer, stacking nested ones.
 */
#include "platform/canvas/DrawRecorder.h"

namespace draw_recorder_detail {
DrawRecorder* listening = nullptr;
}  // namespace draw_recorder_detail

using draw_recorder_detail::listening;

// A recorder already listening hears nothing until this one ends.
DrawRecorder::DrawRecorder() : previous_(listening) { listening = this; }

DrawRecorder::~DrawRecorder()
{
    if (listening == this)
        listening = previous_;
}
