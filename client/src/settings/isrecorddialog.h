#pragma once

#include <QDialog>

// The recording notice: what recording collects and how long it is kept, with a button that agrees
// (accepts) and one that declines (tells the caller, then rejects).
class IsRecordDialog : public QDialog {
    Q_OBJECT
public:
    explicit IsRecordDialog(QWidget* parent = nullptr);

signals:
    // False when the user declined.
    void setFlag(bool on);

public slots:
    void onBtnReCheckClicked();
    void onBtnConfirmClicked();
};
