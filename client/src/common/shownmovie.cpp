/*
 * Ties a movie's running state to its label's visibility through an event filter on the label.
 * Show and hide events lead to follow(), which pauses or resumes.
 */
#include "common/shownmovie.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>

ShownMovie::ShownMovie(QLabel* label) : QObject(label), m_label(label) { label->installEventFilter(this); }

void ShownMovie::play(QLabel* label, QMovie* movie) {
    // Reusing the helper keeps one per label when play() is called again with another movie.
    auto* helper = label->findChild<ShownMovie*>(QString(), Qt::FindDirectChildrenOnly);
    if (!helper) helper = new ShownMovie(label);
    label->setMovie(movie);
    movie->start();
    // Comes after start(), because follow() pauses only a running movie; a hidden label sends no
    // hide event that would do it later.
    helper->follow(label->isVisible());
}

bool ShownMovie::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}

void ShownMovie::follow(bool shown) {
    QMovie* movie = m_label->movie();
    if (!movie) return;
    if (!shown && movie->state() == QMovie::Running) {
        movie->setPaused(true);
        m_paused = movie;
    } else if (shown && m_paused == movie && movie->state() == QMovie::Paused) {
        movie->setPaused(false);
        m_paused = nullptr;
    }
}
