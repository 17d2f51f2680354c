/*
 * Runs a floating note window over the classroom that grabs the classroom's screen area into the
 * note view and, on leaving, offers to save unsaved blocks. A grab hides the window, waits, takes
 * the picture and shows the window again. Leaving goes from saveBeforeLeaving through a question
 * dialog to saveThenLeave, each continuing in a signal handler instead of blocking; readyToLeave()
 * tells the listener to go on.
 */
#include "room/toolbar/notepupup.h"

#include <QDebug>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "common/confirmdialog.h"
#include "common/fwframelesshelper.h"
#include "common/maskwidget.h"
#include "common/widgetcentring.h"
#include "room/toolbar/notepupupform.h"

static_assert(NotePupup::Timings{}.grabDelayMs == 200, "the grab waits 200 ms for the popup to go");

NotePupup::NotePupup(QWidget* parent) : NotePupup(parent, Timings()) {}

NotePupup::NotePupup(QWidget* parent, const Timings& timings)
    : QWidget(parent), ui(new Ui_NotePupup), m_timings(timings) {
    ui->setupUi(this, m_timings.note);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(true);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(ui->pushButtonShrink, &QPushButton::clicked, this, &QWidget::hide);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &NotePupup::onGrab);
    connect(ui->pushButtonSave, &QPushButton::clicked, ui->note, &NoteWidget::saveAll);
    ui->note->setEditable(true);
    ui->pushButtonSnap->hide();
    ui->pushButtonClear->hide();
}

NotePupup::~NotePupup() { delete ui; }

NoteWidget* NotePupup::note() const { return ui->note; }

void NotePupup::onGrab() {
    hide();
    // With two grabs pending, the first brings the count to 1 and the popup stays hidden; the
    // second brings it to 0 and shows it.
    ++m_pendingGrabs;
    QTimer::singleShot(m_timings.grabDelayMs, this, &NotePupup::grabIntoNote);
}

void NotePupup::grabIntoNote() {
    --m_pendingGrabs;
    ui->note->addPixmap(grabClassRoom());
    // With grabs still to come the popup stays away, so none of them catches it.
    if (m_pendingGrabs == 0) {
        show();
        // Shown again, the popup takes the keyboard: the new block's field has the focus for real
        // (typing reaches it and its cursor is the only one).
        raise();
        activateWindow();
    }
}

QPixmap NotePupup::grabClassRoom() const {
    QWidget* room = parentWidget() ? parentWidget()->window() : nullptr;
    if (!room || !room->isVisible() || room->isMinimized()) {
        qWarning() << "quick note: no classroom on the screen to grab";
        return QPixmap();
    }
    const QPoint topLeft = room->mapToGlobal(QPoint(0, 0));
    QScreen* screen = room->screen();
    // Window 0 means the screen itself, so whatever covers the classroom lands in the picture;
    // hence the popup hides first.
    return screen ? screen->grabWindow(0, topLeft.x(), topLeft.y(), room->width(), room->height()) : QPixmap();
}

void NotePupup::saveBeforeLeaving() {
    // Once the question has been asked, further calls do nothing; the path with nothing to save
    // leaves the flag alone.
    if (m_leaving) return;
    NoteObject* model = ui->note->model();
    if (model->unsavedCount() == 0 && !model->isSaving()) {
        emit readyToLeave();
        return;
    }
    m_leaving = true;
    askBeforeLeaving();
}

void NotePupup::askBeforeLeaving() {
    QWidget* room = parentWidget() ? parentWidget()->window() : nullptr;
    auto* dialog = new ConfirmDialog(room);
    dialog->setObjectName("noteLeaveQuestion");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(tr("Your new notes are not saved. Save them now?"));
    if (room) MaskWidget::maskCreate(room);
    moveWidgetToCenter(dialog, room);
    QPointer<NotePupup> self = this;
    // The popup may be gone when the answer comes, so it is reached through a QPointer; the mask
    // is removed either way.
    connect(dialog, &QDialog::finished, dialog, [self, room](int result) {
        if (room) MaskWidget::maskRemove();
        if (!self) return;
        if (result == QDialog::Accepted) {
            self->saveThenLeave();
        } else {
            qDebug() << "quick note: the new notes are left unsaved";
            emit self->readyToLeave();
        }
    });
    // No nested loop: the answer continues in the slot above.
    dialog->open();
}

void NotePupup::saveThenLeave() {
    NoteWidget* note = ui->note;
    // A save still running took the blocks of its start only: the rest go in a save of their own.
    if (note->model()->isSaving() || note->saveAll()) {
        // The handler must disconnect itself after one run, but its handle exists only once
        // connect has returned, so both share it through this pointer.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(note, &NoteWidget::saved, this, [this, once](bool ok) {
            disconnect(*once);
            // Another round follows only a successful save, so repeated failures cannot loop.
            if (ui->note->model()->unsavedCount() > 0 && ok) {
                saveThenLeave();
                return;
            }
            if (!ok) qWarning() << "quick note: the notes could not be saved before leaving";
            emit readyToLeave();
        });
    }
}
