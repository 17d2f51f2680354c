/*
 * Keeps a message tip placed over a parent widget. Every addTip overload ends in createTip, which
 * deletes the tip already up, builds the new one and lays it out. A tip that announces its closing
 * leaves the list through onClose, and one deleted from elsewhere leaves through onTipDestroy.
 * setParentWidget has to be called first, because tips are dropped until then.
 */
#include "messagetipgroup.h"

#include <QCoreApplication>
#include <QDebug>

#include "common/messagetip.h"

namespace {
constexpr int kDefaultSpacing = 10;
constexpr int kStickyTipWidth = 460;  // width of a tip without time-out
}  // namespace

MessageTipGroup* MessageTipGroup::tipGroup = nullptr;

// The group is a child of the application object and is deleted with it. The destructor resets the
// pointer, so a later call builds a new group.
MessageTipGroup* MessageTipGroup::instance() {
    if (!tipGroup) tipGroup = new MessageTipGroup(QCoreApplication::instance());
    return tipGroup;
}

MessageTipGroup::MessageTipGroup(QObject* parent) : QObject(parent), m_spacing(kDefaultSpacing) {}

MessageTipGroup::~MessageTipGroup() {
    if (tipGroup == this) tipGroup = nullptr;
}

void MessageTipGroup::setParentWidget(QWidget* parent) { m_parentWidget = parent; }

void MessageTipGroup::setDisplayRect(const QRect& rect) {
    m_displayRect = rect;
    updateDisplayRect();
}

void MessageTipGroup::setSpacing(int spacing) {
    m_spacing = spacing;
    updateDisplayRect();
}

MessageTip* MessageTipGroup::addTip(const QString& text, int msecs) { return createTip(text, msecs); }

MessageTip* MessageTipGroup::addTip(const QPoint& pos, const QSize& size, const QString& text, int msecs) {
    return addTip(QRect(pos, size), text, msecs);
}

MessageTip* MessageTipGroup::addTip(const QRect& rect, const QString& text, int msecs) {
    // No layout here, since createTip does it. The rectangle also stays in force for later tips.
    m_displayRect = rect;
    return createTip(text, msecs);
}

MessageTip* MessageTipGroup::createTip(const QString& text, int msecs) {
    if (!m_parentWidget) {
        qWarning() << "MessageTipGroup: no parent widget, tip dropped:" << text;
        return nullptr;
    }
    if (!m_tips.isEmpty()) {
        MessageTip* oldest = m_tips.takeFirst();
        // Without this the delete would run onTipDestroy and a needless layout.
        disconnect(oldest, nullptr, this, nullptr);
        delete oldest;
    }

    auto* tip = new MessageTip(m_parentWidget);
    if (msecs < 0) tip->setFixedWidth(kStickyTipWidth);
    tip->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tip->setTipText(text);
    connect(tip, &MessageTip::aboutToBeClose, this, &MessageTipGroup::onClose);
    connect(tip, &QObject::destroyed, this, &MessageTipGroup::onTipDestroy);
    m_tips.append(tip);

    tip->showText(QPoint(), text, msecs);
    updateDisplayRect();
    return tip;
}

void MessageTipGroup::onClose() {
    auto* tip = qobject_cast<MessageTip*>(sender());
    // A tip no longer in the list is ignored, so its deletion is requested once.
    if (!tip || !m_tips.removeOne(tip)) return;
    // Deferred because the tip is still emitting the signal handled here.
    tip->deleteLater();
    updateDisplayRect();
}

void MessageTipGroup::onTipDestroy(QObject* tip) {
    // Compared as QObject: the tip is being destroyed and no longer a MessageTip.
    for (int i = 0; i < m_tips.size(); ++i) {
        if (static_cast<QObject*>(m_tips.at(i)) == tip) {
            m_tips.removeAt(i);
            break;
        }
    }
    updateDisplayRect();
}

QRect MessageTipGroup::displayRect() const {
    if (!m_displayRect.isEmpty() || !m_parentWidget) return m_displayRect;
    return m_parentWidget->rect();
}

void MessageTipGroup::updateDisplayRect() {
    const QRect area = displayRect();
    int y = area.top();
    for (MessageTip* tip : qAsConst(m_tips)) {
        // Centres the tip: a 460 pixel tip in an area 1000 wide starts 270 pixels from its left
        // edge.
        tip->move(area.left() + (area.width() - tip->width()) / 2, y);
        y += tip->height() + m_spacing;
    }
}
