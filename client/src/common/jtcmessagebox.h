#pragma once

#include <QDialog>

class Ui_JtcMessageBox;

// The client's modal message box: a title, a text and up to two buttons.
class JtcMessageBox : public QDialog {
    Q_OBJECT

public:
    // Button flags of showMessage; also the results of the buttons.
    enum Result { Closed = 1, FirstButton = 2, SecondButton = 4 };

    // Runs a box without parent: flag 2 shows a button with `text2` (result 2), flag 4 one with
    // `text4` (result 4). Returns the result of the button pressed, 1 when closed otherwise (Escape).
    static int showMessage(const QString& title, const QString& text, int flags, const QString& text2,
                           const QString& text4);

    explicit JtcMessageBox(QWidget* parent = nullptr);
    ~JtcMessageBox() override;

    void setTitle(const QString& title);
    void setText(const QString& text);
    // id 2 is the first button, id 4 the second; other ids change no button.
    void setButton(int id, const QString& text, bool visible);
    int execResult() const { return m_execResult; }

public slots:
    // Connected by name when the form is set up.
    void on_btn_1_clicked();
    void on_btn_2_clicked();

private:
    void updateButtonSpacers();

    Ui_JtcMessageBox* ui;
    int m_execResult = Closed;
};
