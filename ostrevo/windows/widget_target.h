#pragma once
// A plain widget as a display target: texts go to its "text" property (QLabel, buttons),
// the enabled state and repaints to the widget. Meter values are not its kind and are
// ignored. A widget destroyed before its target is left alone. Window thread only.

#include "ostrevo/windows/display_target.h"

#include <QPointer>
#include <QWidget>

class WidgetTarget final : public DisplayTarget {
public:
    explicit WidgetTarget(QWidget& widget);

    void SetText(const std::string& text) override;
    void SetEnabled(bool enabled) override;
    void Invalidate(bool erase) override;

private:
    QPointer<QWidget> widget_;
};
