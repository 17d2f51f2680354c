/*
 * Builds a row of clickable stars and turns a click into a score. A star's signal carries no
 * position, so the constructor binds each star's index into its connection, and starClicked()
 * updates the row, stores the score and announces it. The label texts are prepared in the same
 * order as the stars, so one index serves both lists.
 */
#include "common/mevaluatestarswidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>

#include "common/mevaluatestarwidget.h"

namespace {
constexpr int kSpaceBeforeScore = 3;
constexpr int kSpacing = 2;
constexpr int kSideMargin = 2;
}  // namespace

MEvaluateStarsWidget::MEvaluateStarsWidget(QWidget* parent) : QWidget(parent), m_scoreLabel(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(kSpacing);
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    for (int i = 0; i < kStarCount; ++i) {
        auto* star = new MEvaluateStarWidget(this);
        connect(star, &MEvaluateStarWidget::buttonClicked, this, [this, i] { starClicked(i); });
        m_stars.append(star);
        m_scoreTexts.append(tr("%1Score").arg(i + 1));
        row->addWidget(star);
    }
    row->addSpacing(kSpaceBeforeScore);
    m_scoreLabel->setObjectName(QStringLiteral("scoreLabel"));
    m_scoreLabel->setStyleSheet(QStringLiteral("color:#d79b15;font:微软雅黑;"));
    m_scoreLabel->setText(tr("%1Score").arg(0));
    row->addWidget(m_scoreLabel);
}

void MEvaluateStarsWidget::starClicked(int index) {
    if (index < 0 || index >= m_stars.size()) {
        qWarning() << "no star" << index;
        return;
    }
    // Index 2 selects stars 0 to 2, clears 3 and 4 and gives score 3; stars already in the right
    // state are not repainted.
    for (int i = 0; i < m_stars.size(); ++i) {
        const bool selected = i <= index;
        if (m_stars.at(i)->isSelected() != selected) m_stars.at(i)->setSelectedStatus(selected);
    }
    m_score = index + 1;
    // Directly connected slots see the new getScore() while the label still shows the old text.
    emit scoreChanged(m_score);
    m_scoreLabel->setText(m_scoreTexts.at(index));
}
