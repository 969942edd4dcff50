#pragma once
// A drop-down list on screen for one of the station's lists (ChoiceListModel): shows the
// model's entries in the model's order and its selection. The station fills and sorts
// the model; this widget only presents it and reports the person's choices. Window
// thread only.

#include "ostrevo/shell/choice_list_model.h"

#include <QComboBox>

class ChoiceListWidget : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceListWidget(QWidget* parent = nullptr);

    // Shows the model's entries and selection. The enabled state is left to the caller:
    // not every list takes it from its model. An open drop-down stays open unless the
    // entries changed.
    void ShowEntries(const ChoiceListModel& model);

Q_SIGNALS:
    // The person chose the entry at a position (never emitted for ShowEntries).
    void Chosen(int position);
};
