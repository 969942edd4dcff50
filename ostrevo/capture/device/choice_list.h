#pragma once
// A drop-down list as the device listings fill it. The device-setup dialog implements it
// over its combo boxes; the listings call it on the window thread only.

#include <string>

class ChoiceList {
public:
    virtual ~ChoiceList() = default;

    virtual void Clear() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Appends the text, or places it in text order when the list keeps itself sorted.
    virtual void AddText(const std::string& text) = 0;
    // The position of the entry equal to the text ignoring case, or -1.
    virtual int FindExact(const std::string& text) const = 0;
    // Selects a position; a position outside the list selects nothing.
    virtual void Select(int position) = 0;
    // Selects the first entry that begins with the prefix ignoring case and returns its
    // position; with none, nothing changes and the result is -1.
    virtual int SelectPrefix(const std::string& prefix) = 0;
    // The selected position, or -1.
    virtual int Selected() const = 0;
};
