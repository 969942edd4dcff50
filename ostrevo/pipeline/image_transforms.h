#pragma once
// Turning and mirroring a frame in place, as a camera mounted sideways or upside down
// needs: rotation first, then the left-right mirror, then the top-bottom mirror. Pixels
// move as whole units of their depth (8, 16, 24 or 32 bits); colours never change.
// Rows are addressed at the padded stride of the frame's width. A frame that has no
// pixels, another depth, or a buffer shorter than its rows is left alone. Called on the
// image worker's thread; a frame is used by one thread at a time.

#include "ostrevo/base/frame_buffer.h"

// Turns the picture clockwise by 90, by 180 or counter-clockwise by 270 degrees; other
// values change nothing. For 90 and 270 the result takes a new pooled buffer (width and
// height exchange, biSizeImage and size become the new stride times the new height);
// when that buffer cannot be had the frame stays as it was. 180 works in place.
void Rotate(FrameBuffer& frame, int degrees);

// Rotate, then MirrorLeftRight when asked, then MirrorTopBottom when asked, in a single
// pass: the same pixels and descriptor as the three one after the other, at the cost of
// at most one quarter turn. When a quarter turn's buffer cannot be had the frame is not
// turned, but still mirrored as asked.
void OrientFrame(FrameBuffer& frame, int degrees, bool mirrorLeftRight, bool mirrorTopBottom);

// Exchanges pixel x with pixel width - 1 - x in every row.
void MirrorLeftRight(FrameBuffer& frame);

// Exchanges the picture's top and bottom rows, and so on towards the middle.
void MirrorTopBottom(FrameBuffer& frame);
