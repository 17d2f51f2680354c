#pragma once

#include <QPixmap>
#include <QWidget>

#include "room/toolbar/notewidget.h"

class Ui_NotePupup;

// The student's floating quick-note window in the classroom: the notes saved for the lesson, a
// button that grabs the classroom into a new block, and one that saves the new blocks.
class NotePupup : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        // The popup hides this long before the grab, so the window system has taken it away.
        int grabDelayMs = 200;
        NoteWidget::Timings note;
    };

    // `parent` is the classroom window: the grab is the screen area it covers.
    explicit NotePupup(QWidget* parent = nullptr);
    NotePupup(QWidget* parent, const Timings& timings);
    ~NotePupup() override;

    NoteWidget* note() const;

    // Before the lesson is left: asks once whether to save blocks not saved yet, saves on yes, and
    // emits readyToLeave() when done (at once when there is nothing to save or the answer is no).
    void saveBeforeLeaving();

signals:
    void readyToLeave();

private:
    void onGrab();
    void grabIntoNote();
    QPixmap grabClassRoom() const;
    void askBeforeLeaving();
    void saveThenLeave();

    Ui_NotePupup* ui;
    const Timings m_timings;
    // Grabs asked for and not taken yet: the popup shows again after the last.
    int m_pendingGrabs = 0;
    bool m_leaving = false;
};
