/*
 * Holds the entries in a vector and the selection as an index into it, which the changing methods
 * keep either at -1 or on an existing entry. Lookups by text ignore case.
 */
#pragma once
// A ChoiceList kept in memory, appending or keeping its entries sorted ignoring case as
// the device-setup dialog's sorted lists do.

#include "ostrevo/capture/device/choice_list.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

class MemoryChoiceList : public ChoiceList {
public:
    explicit MemoryChoiceList(bool sorted = false) : sorted_(sorted) {}

    void Clear() override
    {
        items_.clear();
        selected_ = -1;
    }
    // Only recorded: a disabled list still takes entries and selections.
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    void AddText(const std::string& text) override
    {
        auto at = items_.end();
        // The upper bound puts a text after its equals, so duplicates stay in the order added.
        if (sorted_)
            at = std::upper_bound(items_.begin(), items_.end(), text, [](const std::string& a, const std::string& b) {
                return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
        // Taken before the insert, which invalidates the iterator.
        const int position = static_cast<int>(at - items_.begin());
        items_.insert(at, text);
        // The same entry stays selected: with 1 selected, an insert at 0 or 1 makes it 2.
        if (selected_ >= position)
            ++selected_;
    }
    int FindExact(const std::string& text) const override
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (strcasecmp(items_[i].c_str(), text.c_str()) == 0)
                return static_cast<int>(i);
        return -1;
    }
    void Select(int position) override
    {
        // A position out of range clears the selection.
        selected_ = position >= 0 && position < static_cast<int>(items_.size()) ? position : -1;
    }
    int SelectPrefix(const std::string& prefix) override
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (strncasecmp(items_[i].c_str(), prefix.c_str(), prefix.size()) == 0) {
                selected_ = static_cast<int>(i);
                return selected_;
            }
        // Unlike in Select, a miss leaves the selection unchanged.
        return -1;
    }
    int Selected() const override { return selected_; }

    const std::vector<std::string>& Items() const { return items_; }
    bool Enabled() const { return enabled_; }
    std::string SelectedText() const { return selected_ >= 0 ? items_[static_cast<size_t>(selected_)] : std::string(); }

private:
    bool sorted_;
    std::vector<std::string> items_;
    int selected_ = -1;
    bool enabled_ = true;
};
