// Loaded into the client by client_bench (LD_PRELOAD) when it counts paint events: every paint event
// of a widget in the classroom window is counted under the window's child that holds the widget (a
// bar, an overlay, the page stack with the video views), and the counts so far are written to the file
// ZV_PAINT_COUNTS names once a second ("<class>#<object name> <paint events>" lines; "(all)" sums them;
// with ZV_PAINT_DETAIL set, each widget painted is named after its holder). With ZV_GUI_GAPS set, a
// 10 ms timer on the GUI thread also keeps the longest time between two of its ticks, written as
// "(longest gap ms)" and started anew when the file "<ZV_PAINT_COUNTS>.reset" appears.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QTimer>
#include <QWidget>

namespace {

class PaintCounts : public QObject {
public:
    explicit PaintCounts(const QString& path) : QObject(qApp), m_path(path) {
        auto* timer = new QTimer(this);
        timer->callOnTimeout(this, &PaintCounts::write);
        timer->start(1000);
        if (qEnvironmentVariableIsSet("ZV_GUI_GAPS")) {
            auto* ticks = new QTimer(this);
            ticks->setTimerType(Qt::PreciseTimer);
            ticks->callOnTimeout(this, [this] { m_longestGap = qMax(m_longestGap, m_sinceTick.restart()); });
            m_sinceTick.start();
            ticks->start(10);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        if (widget == window || window->objectName() != "ClassRoom") return false;
        QWidget* child = widget;
        while (child->parentWidget() != window) child = child->parentWidget();
        QString name = QString("%1#%2").arg(child->metaObject()->className(), child->objectName());
        if (m_detail) name += QString("/%1#%2").arg(widget->metaObject()->className(), widget->objectName());
        ++m_counts[name];
        ++m_counts["(all)"];
        return false;
    }

private:
    void write() {
        if (QFile::exists(m_path + ".reset")) {
            QFile::remove(m_path + ".reset");
            m_longestGap = 0;
        }
        QFile file(m_path + ".new");
        if (!file.open(QIODevice::WriteOnly)) return;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            file.write(QString("%1 %2\n").arg(it.key()).arg(it.value()).toUtf8());
        if (m_sinceTick.isValid()) file.write(QString("(longest gap ms) %1\n").arg(m_longestGap).toUtf8());
        file.close();
        QFile::remove(m_path);
        QFile::rename(m_path + ".new", m_path);
    }

    const QString m_path;
    const bool m_detail = qEnvironmentVariableIsSet("ZV_PAINT_DETAIL");
    QMap<QString, quint64> m_counts;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
};

void countPaints() {
    const QString path = qEnvironmentVariable("ZV_PAINT_COUNTS");
    if (path.isEmpty()) return;
    qApp->installEventFilter(new PaintCounts(path));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(countPaints)
