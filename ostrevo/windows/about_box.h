#pragma once
// The About box (dialog 100, "About Ostrevo", 235 × 55 dialog units): the program's
// icon, the version line, the maker and its web address, and an OK button that closes
// it. Window thread only.

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class CAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit CAboutBox(QWidget* parent = nullptr);

private:
    QLabel icon_{this};
    QLabel version_{this};
    QLabel maker_{this};
    QLabel address_{this};
    QPushButton ok_{this};
};
