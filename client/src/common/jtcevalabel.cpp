#include "common/jtcevalabel.h"

#include <QMouseEvent>

namespace {
constexpr const char* kCheckedColor = "#bbbbbb";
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
    if (!m_checked && !m_canClick) return;
    m_checked = !m_checked;
    emit labelClicked(m_checked);
    restyle();
}

void JtcEvaLabel::restyle() {
    setStyleSheet(QStringLiteral("font-size: 12px; padding-left: 12px; padding-right: 12px; min-height: %3px; "
                                 "max-height: %3px; color: white; background-color: %1/*#ffac00*/; "
                                 "border: %2/*2px solid #666666*/; border-radius: 10px")
                      .arg(m_checked ? QString::fromLatin1(kCheckedColor) : m_color, QStringLiteral("none"))
                      .arg(kEvaLabelHeight));
}
