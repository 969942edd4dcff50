#pragma once
// A level meter under a camera pane (the motion meter and the archive meter): a bar
// filled from the left in the bar colour over the background colour, with a text centred
// in it that reads in inverse colours where the bar passes under it. The text is the
// meter's own text, or the percentage while that is empty, in the font the meter
// inherits from its window. A frame given with setFrameStyle stands around the bar.
//
// The frame tick sets the position on every frame, so the meter repaints only when what
// it shows changes: the filled width in pixels, the text shown, a colour, the frame.
// Window thread only; the workers reach it through the station display's queued calls.

#include <QFrame>
#include <QString>

#include <cstdint>

class CMeterBar : public QFrame {
    Q_OBJECT
public:
    // A colour (0x00BBGGRR) that stands for the palette's: the highlight colour for the
    // bar, the base colour for the background, and for the text, inverse colours: the
    // background colour over the bar and the bar colour over the rest.
    static constexpr uint32_t kDefaultColor = 0xFF000000;

    explicit CMeterBar(QWidget* parent = nullptr);

    // PBM_SETRANGE32. A range whose minimum is not below its maximum shows an empty bar
    // without text.
    void SetRange(int32_t minimum, int32_t maximum);
    // PBM_GETRANGE.
    int32_t Minimum() const { return minimum_; }
    int32_t Maximum() const { return maximum_; }

    // PBM_SETPOS: the position is kept as given, outside the range too (the bar is then
    // full or empty, the percentage above 100 or below 0). Returns the previous position.
    int32_t SetPosition(int32_t position);
    // PBM_GETPOS.
    int32_t Position() const { return position_; }
    // PBM_DELTAPOS: moves the position by delta, stopping at the ends of int32_t.
    // Returns the previous position.
    int32_t OffsetPosition(int32_t delta);
    // PBM_SETSTEP: returns the previous step.
    int32_t SetStep(int32_t step);
    // PBM_STEPIT: moves the position by the step; returns the previous position.
    int32_t StepIt();

    // `SetFillColor` and PBM_SETBARCOLOR: the bar colour. Each returns the previous
    // colour.
    uint32_t SetFillColor(uint32_t color);
    // PBM_SETBKCOLOR: the colour of the part the bar does not cover.
    uint32_t SetBackgroundColor(uint32_t color);
    // `WM_METER_SETTEXTCOLOR`.
    uint32_t SetTextColor(uint32_t color);
    uint32_t TextColor() const { return textColor_; }

    // `ShowMeterText` and `WM_METER_SHOWTEXT`: whether the centred text is drawn at all.
    void ShowMeterText(bool show);
    // WM_SETTEXT and WM_GETTEXT: the text shown instead of the percentage, which shows
    // while the text is empty (a single blank hides it).
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar shows apart from its colours.
    struct Fill {
        int widthPx = -1;
        QString text;
        bool operator==(const Fill&) const = default;
    };

    Fill CurrentFill() const;
    void RepaintIfFillChanged();
    uint32_t ReplaceColor(uint32_t& stored, uint32_t color);

    uint32_t textColor_ = kDefaultColor;
    int32_t position_ = 0;
    int32_t step_ = 1;
    int32_t maximum_ = 100;
    int32_t minimum_ = 0;
    QString text_;
    bool showText_ = true;
    uint32_t barColor_ = kDefaultColor;
    uint32_t backgroundColor_ = kDefaultColor;
    // The fill the last paint drew; none before the first.
    Fill painted_;
};
