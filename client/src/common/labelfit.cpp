#include "common/labelfit.h"

#include <QLabel>

namespace LabelFit {

void fitFixedWidthLabels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->minimumWidth() != label->maximumWidth()) continue;
        // The style sheet's font arrives with polish; the size hint measures rich text too.
        label->ensurePolished();
        const int wanted = label->sizeHint().width();
        if (wanted > label->maximumWidth()) label->setFixedWidth(wanted);
    }
}

}  // namespace LabelFit
