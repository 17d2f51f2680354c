/*
 * Fixes a text edit's height to its document's height plus the margins, again whenever the
 * contents change and once shortly after each show.
 */
#include "autoheighttextedit.h"

#include <QTextDocument>
#include <QTimer>

namespace {
// Once shown, the layout has given the field its width and the document its line breaks.
const int kRefitAfterShowMs = 10;
}  // namespace

AutoHeightTextEdit::AutoHeightTextEdit(QWidget* parent) : QTextEdit(parent) { setUp(); }

AutoHeightTextEdit::AutoHeightTextEdit(const QString& text, QWidget* parent) : QTextEdit(text, parent) { setUp(); }

void AutoHeightTextEdit::setUp() {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(document(), &QTextDocument::contentsChanged, this, &AutoHeightTextEdit::onSizeChanged);
    onSizeChanged();
}

void AutoHeightTextEdit::onSizeChanged() {
    const QMargins margins = contentsMargins();
    // The cast drops the fraction: margins of 1 and 1 around a document 40.8 high give 42.
    setFixedHeight(static_cast<int>(margins.top() + document()->size().height() + margins.bottom()));
}

void AutoHeightTextEdit::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    QTimer::singleShot(kRefitAfterShowMs, this, &AutoHeightTextEdit::onSizeChanged);
}
