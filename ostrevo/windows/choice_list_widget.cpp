/*
 * Mirrors a model's entries and selection in a combo box and reports only the person's picks,
 * since activated, unlike currentIndexChanged, stays silent when code sets the index.
 */
#include "ostrevo/windows/choice_list_widget.h"

#include <QString>
#include <QStringList>

ChoiceListWidget::ChoiceListWidget(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &ChoiceListWidget::Chosen);
}

void ChoiceListWidget::ShowEntries(const ChoiceListModel& model)
{
    QStringList entries;
    for (const std::string& entry : model.Entries())
        entries << QString::fromStdString(entry);

    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown << itemText(i);
    if (shown != entries) {
        clear();
        addItems(entries);
    }
    setCurrentIndex(model.Selected());
}
