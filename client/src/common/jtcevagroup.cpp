/*
 * Limits how many tag labels can be checked at once. Each click signal triggers a recount over all
 * labels, which then locks or unlocks them together. The labels are held by QPointer, so one
 * deleted elsewhere reads as null and is skipped.
 */
#include "common/jtcevagroup.h"

#include <QStringList>

#include "common/jtcevalabel.h"

JtcEvaGroup::JtcEvaGroup(QObject* parent) : QObject(parent) {}

// A label must be added once only: a second entry would count it twice and repeat its id.
void JtcEvaGroup::addEvaLabel(JtcEvaLabel* label) {
    m_labels.append(label);
    connect(label, &JtcEvaLabel::labelClicked, this, &JtcEvaGroup::onLabelClicked);
}

int JtcEvaGroup::checkedCount() const {
    int count = 0;
    for (const auto& label : m_labels)
        if (label && label->isChecked()) ++count;
    return count;
}

void JtcEvaGroup::onLabelClicked(bool checked) {
    // At the maximum, unchecked labels refuse clicks; checked ones can always be unchecked.
    const bool full = checked && checkedCount() == kMaxChecked;
    for (const auto& label : m_labels)
        if (label) label->setCanClick(!full);
}

QString JtcEvaGroup::getCheckedString() const {
    QStringList ids;
    for (const auto& label : m_labels)
        if (label && label->isChecked()) ids << QString::number(label->id());
    return ids.join(QLatin1Char('|'));
}
