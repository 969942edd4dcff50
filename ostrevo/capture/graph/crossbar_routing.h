#pragma once
// The station's view of a crossbar: its video inputs, counted in pin order (audio pins
// and unreadable pins do not count), and routing the k-th video input to the video
// decoder output.

class ChoiceList;
class Crossbar;

// Counts the video inputs and adds "<pin number>: <connector name>" for each to the list
// (which may be null). -1 when the pin counts cannot be read.
int CountVideoInputs(Crossbar& crossbar, ChoiceList* list);

struct DecoderRouting {
    // 1: a route was requested, whether or not the crossbar took it; 0: the input cannot
    // be switched (the pin counts cannot be read, or the card keeps its input while it
    // captures); -1: the device is gone, try later.
    int result = 0;
    // The card keeps its input while it captures: multiplexing cannot work on it.
    bool cannotSwitchWhileCapturing = false;
};

// Asks the crossbar to route video input k to the first "Video Decoder" output. A k past
// the last video input, or a crossbar without a decoder output, asks for a pin one past
// the last, which the crossbar refuses.
DecoderRouting RouteToDecoder(Crossbar& crossbar, int videoInputIndex);
