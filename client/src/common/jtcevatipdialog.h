#pragma once

#include <QDialog>

class Ui_JtcEvaTipDialog;

// The question after a lesson: evaluate now (accepted) or later (rejected). Its form texts are the
// teacher's; setTeacher(false) switches to the student's.
class JtcEvaTipDialog : public QDialog {
    Q_OBJECT
public:
    explicit JtcEvaTipDialog(QWidget* parent = nullptr);
    ~JtcEvaTipDialog() override;

    // false shows the student texts; true changes nothing.
    void setTeacher(bool teacher);

private slots:
    void on_nowButton_clicked();
    void on_afterButton_clicked();

private:
    Ui_JtcEvaTipDialog* ui;
};
