#pragma once

#include <QDialog>
#include <QList>

class QPushButton;
class Ui_TrialReportDialog;

// The rating of the other party after a trial lesson: stars (20 points each), impression tags and a
// suggestion, sent through the web API; the dialog closes once the school has taken the rating.
class TrialReportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPointsPerStar = 20;

    explicit TrialReportDialog(QWidget* parent = nullptr);
    ~TrialReportDialog() override;

public slots:
    // Submits the rating; the dialog waits, disabled, for the answer.
    void accept() override;
    void onStarClicked();
    void onFinished(bool flag);

private:
    void showStars(int count);

    Ui_TrialReportDialog* ui;
    QList<QPushButton*> m_stars;
    QList<QPushButton*> m_tags;
    int m_starCount = 0;
    // Answers are broadcast to every listener: only one to our own submission counts.
    bool m_waiting = false;
};
