#pragma once
// A drop-down list held by the station itself: the device-setup part fills and reads
// these, and the dialog, when shown, presents them. Window thread only.

#include "ostrevo/capture/device/choice_list.h"

#include <string>
#include <vector>

class ChoiceListModel final : public ChoiceList {
public:
    // A sorted list places each added text in text order (case folded), as the format
    // and input lists do.
    explicit ChoiceListModel(bool sorted = false) : sorted_(sorted) {}

    void Clear() override;
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    void AddText(const std::string& text) override;
    int FindExact(const std::string& text) const override;
    void Select(int position) override;
    int SelectPrefix(const std::string& prefix) override;
    int Selected() const override { return selected_; }

    bool Enabled() const { return enabled_; }
    const std::vector<std::string>& Entries() const { return entries_; }
    // The selected entry's text, or "" without a selection.
    std::string SelectedText() const;

private:
    bool sorted_;
    bool enabled_ = true;
    int selected_ = -1;
    std::vector<std::string> entries_;
};
