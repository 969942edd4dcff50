#pragma once
// A preview sink that counts the pictures it is shown and keeps the size of the last one;
// it wants pictures while the test says so, and tells the area the test gives it (none:
// pictures come in full).

#include "ostrevo/capture/graph/preview_sink.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <mutex>
#include <optional>

class CountingPreview : public PreviewSink {
public:
    explicit CountingPreview(bool wanted = true) : wanted_(wanted) {}
    bool WantsPictures() const override { return wanted_.load(); }
    void SetWanted(bool wanted) { wanted_ = wanted; }
    std::optional<PictureArea> Area() const override
    {
        std::lock_guard lock(mutex_);
        return area_;
    }
    void SetArea(std::optional<PictureArea> area)
    {
        std::lock_guard lock(mutex_);
        area_ = area;
    }
    void ShowPreview(const QImage& picture) override
    {
        std::lock_guard lock(mutex_);
        ++pictures_;
        lastSize_ = picture.size();
    }
    void HidePreview() override {}
    int Pictures() const
    {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    QSize LastSize() const
    {
        std::lock_guard lock(mutex_);
        return lastSize_;
    }

private:
    std::atomic<bool> wanted_;
    mutable std::mutex mutex_;
    int pictures_ = 0;
    QSize lastSize_;
    std::optional<PictureArea> area_;
};
