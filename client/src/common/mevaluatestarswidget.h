#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class MEvaluateStarWidget;

// A row of five stars with the score beside them; choosing a star selects it and every star before it.
class MEvaluateStarsWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStarCount = 5;

    explicit MEvaluateStarsWidget(QWidget* parent = nullptr);

    int getScore() const { return m_score; }

signals:
    void scoreChanged(int score);

public slots:
    // index 0 to 4, left to right.
    void starClicked(int index);

private:
    int m_score = 0;
    QList<MEvaluateStarWidget*> m_stars;
    QStringList m_scoreTexts;
    QLabel* m_scoreLabel;
};
