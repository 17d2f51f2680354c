/*
 * Keeps a label's full text in a helper object that is a child of the label and dies with it. The
 * static setText finds or creates that helper, and its event filter cuts the text anew when size
 * or font changes.
 */
#include "common/elidedlabeltext.h"

#include <QEvent>
#include <QLabel>

ElidedLabelText::ElidedLabelText(QLabel* label) : QObject(label), m_label(label) { m_label->installEventFilter(this); }

void ElidedLabelText::setText(QLabel* label, const QString& text) {
    // Reusing the child keeps one helper and one event filter per label, however often the text is
    // set.
    auto* elider = label->findChild<ElidedLabelText*>(QString(), Qt::FindDirectChildrenOnly);
    if (!elider) elider = new ElidedLabelText(label);
    elider->m_text = text;
    elider->apply();
}

QString ElidedLabelText::fullText(const QLabel* label) {
    const auto* elider = label->findChild<ElidedLabelText*>(QString(), Qt::FindDirectChildrenOnly);
    // A label without a helper was not cut here, so its own text is the whole one.
    return elider ? elider->m_text : label->text();
}

bool ElidedLabelText::eventFilter(QObject* watched, QEvent* event) {
    // The style sheet's font arrives at polish; the width once the layout has placed the label.
    if (watched == m_label &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange || event->type() == QEvent::Polish)) {
        apply();
    }
    // The label still has to handle the event itself.
    return false;
}

void ElidedLabelText::apply() {
    const QString shown =
        m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, qMax(0, m_label->contentsRect().width()));
    // Setting only what differs spares the label needless updates and further layout passes.
    if (m_label->text() != shown) m_label->setText(shown);
    const QString tip = shown == m_text ? QString() : m_text;
    if (m_label->toolTip() != tip) m_label->setToolTip(tip);
}
