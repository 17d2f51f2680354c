/*
 * Switches a file cell's overlay between a progress bar and a label with a state picture. setRange
 * brings up the bar, the wait, converting and failed states go through showPicture, which brings
 * up the label, and setHide hides both.
 */
#include "room/ppt/fileitemprogress.h"

#include <QDebug>
#include <QMovie>

#include "common/shownmovie.h"
#include "ui_fileitemprogress.h"

FileItemProgress::FileItemProgress(QWidget* parent) : QWidget(parent), ui(new Ui::FileItemProgress) {
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
}

FileItemProgress::~FileItemProgress() { delete ui; }

void FileItemProgress::setRange(int min, int max) {
    ui->progressBar->show();
    ui->label->hide();
    if (min == max) {
        ui->progressBar->setRange(0, 100);
        ui->progressBar->setValue(100);
    } else {
        // The value is left to setValue; QProgressBar resets itself if its current value falls
        // outside the new range.
        ui->progressBar->setRange(min, max);
    }
    qDebug() << "progress range" << min << max << (isVisible() ? "true" : "false");
}

void FileItemProgress::setValue(int value) { ui->progressBar->setValue(value); }

void FileItemProgress::setWait() {
    showPicture("background-image: url(:/image/ppt_wait.jpg);border-radius:10px;", true);
}

void FileItemProgress::setCoverting() {
    showPicture("background-image: url(:/image/ppt_converting.jpg);border-radius:10px;", true);
}

void FileItemProgress::setCovertFailed() {
    showPicture("background-image: url(:/image/ppt_convertfail.jpg);border-radius:10px;", false);
}

// Only hides the two; the animation object stays until the next showPicture or the overlay's end.
void FileItemProgress::setHide() {
    ui->label->hide();
    ui->progressBar->hide();
}

int FileItemProgress::minimum() const { return ui->progressBar->minimum(); }

int FileItemProgress::maximum() const { return ui->progressBar->maximum(); }

int FileItemProgress::value() const { return ui->progressBar->value(); }

void FileItemProgress::showPicture(const QString& style, bool animated) {
    // One animation per label: the list refreshes every few seconds and would pile them up.
    ui->label->clear();
    // The label was cleared first, so it no longer holds the movie being deleted. Setting null
    // afterwards keeps animation() from returning a dead pointer when the failed picture follows.
    delete m_movie;
    m_movie = nullptr;
    if (animated) {
        m_movie = new QMovie(":/image/ppt-bar-gif.gif", QByteArray(), this);
        ShownMovie::play(ui->label, m_movie);
    }
    ui->label->setAlignment(Qt::AlignCenter);
    ui->label->setStyleSheet(style);
    ui->label->show();
    ui->progressBar->hide();
}
