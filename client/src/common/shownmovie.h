#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QMovie;

// A label's looping animation that runs only while the label is on screen: hidden (its page not the
// current one, its window hidden, the home page behind the classroom) it stays paused and decodes no
// frames. The helper lives as a child of the label.
class ShownMovie : public QObject {
    Q_OBJECT
public:
    // Shows `movie` in `label` and starts it, paused until the label is on screen.
    static void play(QLabel* label, QMovie* movie);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ShownMovie(QLabel* label);
    void follow(bool shown);

    QLabel* const m_label;
    // The movie this helper paused; only that one resumes, so a movie stopped on purpose stays stopped.
    QPointer<QMovie> m_paused;
};
