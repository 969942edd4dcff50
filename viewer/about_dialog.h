#pragma once
// The About box (dialog 100, "About...", 235 × 62 dialog units): the program's icon,
// its name and version line and an OK button. Window thread only.

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

private:
    QLabel icon_{this};
    QLabel version_{this};
    QPushButton ok_{this};
};
