/*
 * Lays a borderless button over the right end of a line edit and passes its clicks on as
 * buttonClicked().
 */
#include "common/zvlinebutton.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>

namespace {
constexpr int kLineButtonRightMargin = 10;
constexpr int kTrailingSpacing = 3;
}  // namespace

ZvLineButton::ZvLineButton(QWidget* parent) : QLineEdit(parent), m_button(new QPushButton(this)) {
    m_button->setStyleSheet(QStringLiteral("border: 0px; background: transparent;"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, kLineButtonRightMargin, 0);
    layout->addStretch();
    layout->addWidget(m_button, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Together with the right margin this leaves 10 + 3 = 13 pixels between the button and the
    // field's edge.
    layout->addSpacing(kTrailingSpacing);
    connect(m_button, &QPushButton::clicked, this, &ZvLineButton::buttonClicked);
}

void ZvLineButton::setButtonIcon(const QString& path) {
    // A picture that cannot be loaded has size 0 x 0, which shrinks the button to nothing.
    const QPixmap pixmap(path);
    m_button->setIcon(QIcon(pixmap));
    m_button->setIconSize(pixmap.size());
    m_button->setFixedSize(pixmap.size());
}
