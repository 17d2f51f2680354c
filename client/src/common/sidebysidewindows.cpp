#include "common/sidebysidewindows.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include "common/moption.h"

namespace {

const QString kSuffixSeparator = QStringLiteral(" — ");
// Set on a window once placed: it keeps where it was put (or moved to) when shown again.
const char* const kPlacedProperty = "zvSideBySidePlaced";

}  // namespace

void SideBySideWindows::install(AccountSource account) {
    if (getProfileFolder().isEmpty()) return;
    const QString areaName = MOption::instance()->option("screen_area", "display").toString();
    qApp->installEventFilter(new SideBySideWindows(areaName, std::move(account), qApp));
}

SideBySideWindows::SideBySideWindows(const QString& areaName, AccountSource account, QObject* parent)
    : QObject(parent), m_areaName(areaName), m_account(std::move(account)) {}

QRect SideBySideWindows::area(const QRect& screen, const QString& name) {
    const int half = screen.width() / 2;
    if (name == QLatin1String("left")) return QRect(screen.left(), screen.top(), half, screen.height());
    if (name == QLatin1String("right"))
        return QRect(screen.left() + half, screen.top(), screen.width() - half, screen.height());
    return screen;
}

QString SideBySideWindows::titled(const QString& title, const QString& account) {
    if (account.isEmpty()) return title;
    const QString suffix = kSuffixSeparator + account;
    if (title.endsWith(suffix)) return title;
    return title + suffix;
}

bool SideBySideWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::WindowTitleChange) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    const Qt::WindowType kind = widget->windowType();
    if (kind == Qt::Popup || kind == Qt::ToolTip || kind == Qt::SubWindow) return false;
    mark(widget);
    if (type == QEvent::Show && !widget->parentWidget()) place(widget);
    return false;
}

void SideBySideWindows::mark(QWidget* window) const {
    const QString title = window->windowTitle();
    if (title.isEmpty()) return;
    const QString wanted = titled(title, m_account ? m_account() : QString());
    if (wanted != title) window->setWindowTitle(wanted);
    // A minimised window goes by its icon text (screen readers, task bars): without one it would be
    // nameless. Qt also keeps a window it once minimised so on a display without a window manager.
    if (window->windowIconText() != wanted) window->setWindowIconText(wanted);
}

void SideBySideWindows::place(QWidget* window) const {
    if (m_areaName.isEmpty() || window->property(kPlacedProperty).toBool()) return;
    window->setProperty(kPlacedProperty, true);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect screenArea = screen->availableGeometry();
    const QRect within = area(screenArea, m_areaName);
    // A window its code put inside the area stays there. One without a position of its own is
    // centred in the area even where it lies in it now: a dialog would centre itself on the whole
    // screen once shown, over the other client's half.
    if (window->testAttribute(Qt::WA_Moved) && within.contains(window->frameGeometry())) return;
    // Centred in the area; a window larger than it keeps its top-left corner in it, but no part past
    // the screen's edge: the right half's classroom, wider than the half, lies over the left half
    // instead, its tool column within reach.
    const QSize size = window->frameGeometry().size();
    const int x = within.left() + qMax(0, (within.width() - size.width()) / 2);
    const int y = within.top() + qMax(0, (within.height() - size.height()) / 2);
    window->move(qBound(screenArea.left(), x, qMax(screenArea.left(), screenArea.right() + 1 - size.width())),
                 qBound(screenArea.top(), y, qMax(screenArea.top(), screenArea.bottom() + 1 - size.height())));
}
