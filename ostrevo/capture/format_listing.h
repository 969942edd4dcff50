#pragma once
// Filling a format list from a device's formats, and the rule for which entry it
// preselects.

#include "ostrevo/capture/device/media_types.h"

#include <vector>

class ChoiceList;

// Adds the format text of every accepted format once (texts compared ignoring case) and
// returns how many accepted formats were seen, duplicates included. The list may be null.
int FillFormatList(const std::vector<MediaType>& types, ChoiceList* list);

// Selects the first entry, then the first entry beginning with "320x240" if any, then the
// first beginning with "320x240 24 bit" if any.
void SelectPreferredFormat(ChoiceList& list);
