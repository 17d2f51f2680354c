#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTextEdit;

// The verdict of a device check as a dialog: a numbered list of what failed and two buttons whose
// meaning depends on the verdict's type (1: cancel or enter, -1: back to the list, 0: enter).
// Nothing opens it yet.
class COvDetectResultDlg : public QDialog {
    Q_OBJECT
public:
    explicit COvDetectResultDlg(QWidget* parent = nullptr);

    void setDetectResult(int type, const QStringList& errors);
    int type() const { return m_type; }

signals:
    // 0: test again, 1: back to the list, 2: enter the lesson.
    void sig_userOptType(int type);

private slots:
    void onBtnReCheckClicked();
    void onBtnConfirmClicked();

private:
    int m_type = -1;
    QTextEdit* m_text = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
