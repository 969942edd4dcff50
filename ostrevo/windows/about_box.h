#pragma once
// The About box (dialog 100, "About Ostrevo", 235 × 55 dialog units): the program's
// icon, the version line, the maker and its web address, and an OK button that closes
// it; F1 opens the manual, as in the station's other windows. Modal over the main window
// only. Window thread only.

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>

class CAboutBox : public QDialog {
    Q_OBJECT
public:
    // openManual may be empty.
    explicit CAboutBox(std::function<void()> openManual = {}, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> openManual_;
    QLabel icon_{this};
    QLabel version_{this};
    QLabel maker_{this};
    QLabel address_{this};
    QPushButton ok_{this};
};
