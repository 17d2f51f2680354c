/*
 * Draws a tag and toggles it on a left press. Text, colour and checked state are kept in members,
 * and restyle() rebuilds the whole style sheet from them, so it has to run after a change to the
 * colour or the state.
 */
#include "common/jtcevalabel.h"

#include <QMouseEvent>

namespace {
// A chosen tag keeps its colour and gains a dark frame and bold text: grey read as "switched off".
constexpr const char* kCheckedBorder = "2px solid #333333";
constexpr const char* kCheckedWeight = "bold";
constexpr int kEvaLabelHeight = 20;
}  // namespace

JtcEvaLabel::JtcEvaLabel(QWidget* parent) : QLabel(parent) { restyle(); }

void JtcEvaLabel::setLabelText(const QString& text, int id) {
    m_text = text;
    m_id = id;
    setText(text);
    restyle();
}

void JtcEvaLabel::setLabelColor(const QString& color) {
    m_color = color;
    restyle();
}

void JtcEvaLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The lock stops only checking; a checked label can still be released.
    if (!m_checked && !m_canClick) return;
    m_checked = !m_checked;
    // The state is flipped before the signal, because the group recounts isChecked() in its slot.
    emit labelClicked(m_checked);
    restyle();
}

void JtcEvaLabel::restyle() {
    // The first arg() fills %1 and %2 together; each later one fills the lowest marker left, so
    // height must precede weight.
    setStyleSheet(QStringLiteral("font-size: 12px; padding-left: 12px; padding-right: 12px; min-height: %3px; "
                                 "max-height: %3px; color: white; background-color: %1; border: %2; "
                                 "border-radius: 10px; font-weight: %4")
                      .arg(m_color, m_checked ? QString::fromLatin1(kCheckedBorder) : QStringLiteral("none"))
                      .arg(kEvaLabelHeight)
                      .arg(m_checked ? QString::fromLatin1(kCheckedWeight) : QStringLiteral("normal")));
}
