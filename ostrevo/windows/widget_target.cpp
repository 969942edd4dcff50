#include "ostrevo/windows/widget_target.h"

#include <QString>

WidgetTarget::WidgetTarget(QWidget& widget) : widget_(&widget) {}

void WidgetTarget::SetText(const std::string& text)
{
    // Checked first: writing a property the class lacks would add a dynamic one.
    if (widget_ && widget_->metaObject()->indexOfProperty("text") >= 0)
        widget_->setProperty("text", QString::fromStdString(text));
}

void WidgetTarget::SetEnabled(bool enabled)
{
    if (widget_)
        widget_->setEnabled(enabled);
}

void WidgetTarget::Invalidate(bool /*erase*/)
{
    // Qt repaints a widget's dirty region whole, background included, so erasing asks
    // for nothing more.
    if (widget_)
        widget_->update();
}
