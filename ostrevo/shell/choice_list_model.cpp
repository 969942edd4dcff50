/*
 * Holds a list of texts and the position of the selected one, -1 for none. Adding, selecting and
 * clearing keep that position either -1 or inside the list, which lets SelectedText index without
 * a further check.
 */
#include "ostrevo/shell/choice_list_model.h"

#include "common/text_format.h"

#include <algorithm>

namespace {

bool FoldedLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldAscii(x) < FoldAscii(y); });
}

} // namespace

void ChoiceListModel::Clear()
{
    entries_.clear();
    selected_ = -1;
}

void ChoiceListModel::AddText(const std::string& text)
{
    if (!sorted_) {
        entries_.push_back(text);
        return;
    }
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), text, FoldedLess);
    const int position = static_cast<int>(at - entries_.begin());
    entries_.insert(at, text);
    // An insert at or before the selection shifts it: with a, c listed and c selected (1), adding
    // b at 1 moves the selection to 2, still c.
    if (selected_ >= position)
        ++selected_;
}

int ChoiceListModel::FindExact(const std::string& text) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (EqualFoldingAscii(entries_[i], text))
            return static_cast<int>(i);
    return -1;
}

void ChoiceListModel::Select(int position)
{
    selected_ = position >= 0 && position < static_cast<int>(entries_.size()) ? position : -1;
}

int ChoiceListModel::SelectPrefix(const std::string& prefix)
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        const std::string& entry = entries_[i];
        if (entry.size() >= prefix.size() && EqualFoldingAscii(entry.substr(0, prefix.size()), prefix)) {
            selected_ = static_cast<int>(i);
            return selected_;
        }
    }
    // Without a match the earlier selection stays; an empty prefix matches the first entry.
    return -1;
}

std::string ChoiceListModel::SelectedText() const
{
    return selected_ >= 0 ? entries_[selected_] : std::string();
}
