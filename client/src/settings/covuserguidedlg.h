#pragma once

#include <QDialog>

class QPushButton;
class QWidget;
class QLabel;
class QStackedWidget;

// A dark overlay that explains the classroom in guide pictures, step by step; step two shows the
// teacher's picture to a teacher. Nothing opens it yet.
class COvUserGuideDlg : public QDialog {
    Q_OBJECT
public:
    explicit COvUserGuideDlg(QWidget* parent = nullptr);

    // The picture step two shows.
    QString stepTwoPicture() const { return m_stepTwoPicture; }

signals:
    void sig_finish();

public slots:
    void onBtnNextClicked();
    void onBtnExitClicked();

private:
    QString m_stepTwoPicture;
    QWidget* m_stepOne = nullptr;
    QWidget* m_stepTwo = nullptr;
    QPushButton* m_next1 = nullptr;
    QPushButton* m_next2 = nullptr;
};
