#pragma once
// A StationDisplay that records every call, in order, from any thread.

#include "ostrevo/workers/station_display.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct DisplayCall {
    enum class Kind { MeterColor, MeterRange, MeterPosition, Text, Invalidate, Enable, InvalidateView, Layout };
    Kind kind;
    int id = 0;       // control id, the slot for InvalidateView, the layout code for Layout
    int64_t a = 0;    // colour, minimum, position, erase, enabled, width
    int64_t b = 0;    // maximum, height
    std::string text;
};

class RecordingDisplay : public StationDisplay {
public:
    void SetMeterColor(int id, uint32_t color) override { Add({DisplayCall::Kind::MeterColor, id, color, 0, {}}); }
    void SetMeterRange(int id, int32_t minimum, int32_t maximum) override
    {
        Add({DisplayCall::Kind::MeterRange, id, minimum, maximum, {}});
    }
    void SetMeterPosition(int id, int32_t position) override { Add({DisplayCall::Kind::MeterPosition, id, position, 0, {}}); }
    void SetText(int id, const std::string& text) override { Add({DisplayCall::Kind::Text, id, 0, 0, text}); }
    void Invalidate(int id, bool erase) override { Add({DisplayCall::Kind::Invalidate, id, erase, 0, {}}); }
    void EnableControl(int id, bool enabled) override { Add({DisplayCall::Kind::Enable, id, enabled, 0, {}}); }
    void InvalidateView(int slot, bool erase) override { Add({DisplayCall::Kind::InvalidateView, slot, erase, 0, {}}); }
    void StationLayout(int layoutCode, int width, int height) override
    {
        Add({DisplayCall::Kind::Layout, layoutCode, width, height, {}});
    }

    std::vector<DisplayCall> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // Texts set on one control, in order.
    std::vector<std::string> TextsOf(int id) const
    {
        std::vector<std::string> out;
        for (const auto& c : Calls())
            if (c.kind == DisplayCall::Kind::Text && c.id == id)
                out.push_back(c.text);
        return out;
    }
    // The last recorded call of a kind on a control, if any.
    bool Last(DisplayCall::Kind kind, int id, DisplayCall& out) const
    {
        bool found = false;
        for (const auto& c : Calls())
            if (c.kind == kind && c.id == id) {
                out = c;
                found = true;
            }
        return found;
    }

private:
    void Add(DisplayCall call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<DisplayCall> calls_;
};
