/*
 * Turns a device's media types into distinct list entries and preselects one by trying ever
 * narrower prefixes.
 */
#include "ostrevo/capture/format_listing.h"

#include "ostrevo/capture/device/choice_list.h"
#include "ostrevo/capture/device/format_text.h"

int FillFormatList(const std::vector<MediaType>& types, ChoiceList* list)
{
    int count = 0;
    for (const MediaType& type : types) {
        if (!IsAcceptedDepth(type.bitCount))
            continue;
        if (list) {
            const std::string text = VideoFormatText(type.width, type.height, type.bitCount);
            if (list->FindExact(text) < 0)
                list->AddText(text);
        }
        ++count;
    }
    return count;
}

void SelectPreferredFormat(ChoiceList& list)
{
    // A later match overrides an earlier one, so the narrowest goes last: given "640x480 24 bit"
    // and "320x240 16 bit", the second stays selected.
    list.Select(0);
    list.SelectPrefix("320x240");
    list.SelectPrefix("320x240 24 bit");
}
