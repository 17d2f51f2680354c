/*
 * Opens a folder, file or link with an outside program and tells the user when that fails. open()
 * tries the configured program, else xdg-open, else Qt's own opener; the first two run through
 * runOpener(), which learns the outcome later from the process or a timer. Failures end in
 * tellNotTaken(), which logs, shows the one shared HandOffMessage with the target to copy, and
 * calls done(false). The done callback may run before open() returns or later from the event loop.
 */
#include "common/desktopopener.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "common/moption.h"
#include "common/outsideprogram.h"

namespace {

// The message deletes itself on close, which turns this QPointer null, so the next showFor() makes
// a new one.
QPointer<HandOffMessage>& shownMessage() {
    static QPointer<HandOffMessage> message;
    return message;
}

QUrl urlOf(DesktopOpener::Kind kind, const QString& target) {
    return kind == DesktopOpener::Kind::Link ? QUrl(target, QUrl::TolerantMode) : QUrl::fromLocalFile(target);
}

// What the log may name: paths, but not addresses (a sign-on link carries its token).
QString loggable(DesktopOpener::Kind kind, const QString& target) {
    return kind == DesktopOpener::Kind::Link ? QUrl(target).host() : target;
}

void tellNotTaken(DesktopOpener::Kind kind, const QString& target, const QString& why,
                  const DesktopOpener::Done& done) {
    qWarning() << "the desktop did not take" << loggable(kind, target) << ":" << why;
    // Without a QApplication, as in a console program, no widget can be made; the log and the
    // callback are then all that tells of the failure.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        HandOffMessage::showFor(DesktopOpener::failureText(kind), target);
    }
    if (done) done(false);
}

// Runs `program target` without a shell and reports once: taken when it ends with 0 or is still
// running after the hand-over time; the process is reaped in the background either way.
void runOpener(const QString& program, DesktopOpener::Kind kind, const QString& target, DesktopOpener::Done done) {
    // Owned by the application, since it must outlive this call. It deletes itself after finishing
    // or failing to start, and the timer goes with it as its child.
    auto* process = new QProcess(QCoreApplication::instance());
    auto* handOver = new QTimer(process);
    handOver->setSingleShot(true);
    // Shared, because each connection below holds its own copy of the report lambda; a flag
    // captured by value would let the timer and the process both report.
    auto reported = std::make_shared<bool>(false);
    auto report = [kind, target, done, reported](bool taken, const QString& why) {
        if (*reported) return;
        *reported = true;
        if (taken) {
            if (done) done(true);
        } else {
            tellNotTaken(kind, target, why, done);
        }
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, report](QProcess::ProcessError e) {
        // A crash is also followed by finished(), which reports it. After FailedToStart no
        // finished() comes, so the report and the clean-up must happen here.
        if (e != QProcess::FailedToStart) return;
        report(false, program + " could not be started");
        process->deleteLater();
    });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     [process, program, report](int code, QProcess::ExitStatus status) {
                         // An exit with code 3 before the timer fires is a failure, and so is a
                         // crash, whatever its code.
                         const bool ok = status == QProcess::NormalExit && code == 0;
                         report(ok, QString("%1 ended with code %2").arg(program).arg(code));
                         process->deleteLater();
                     });
    // The process runs on. When it ends later, report() returns at once and only the deletion is
    // done, so a non-zero code by then is no longer told to anyone.
    QObject::connect(handOver, &QTimer::timeout, process, [report] { report(true, QString()); });
    process->setProgram(program);
    // The target is one argument; an address is passed encoded, a path as it is (always absolute).
    process->setArguments(
        {kind == DesktopOpener::Kind::Link ? urlOf(kind, target).toString(QUrl::FullyEncoded) : target});
    // The program's error output goes to the client's own stderr, while its standard output is
    // discarded.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    handOver->start(DesktopOpener::timings().handOverMs);
    process->start();
}

}  // namespace

// A mutable reference: a changed value counts from the next runOpener(), which reads it when it
// starts its timer.
DesktopOpener::Timings& DesktopOpener::timings() {
    static Timings values;
    return values;
}

QString DesktopOpener::failureText(Kind kind) {
    switch (kind) {
        case Kind::Folder:
            return QString::fromUtf8("无法打开文件夹，请复制下面的路径，在文件管理器中打开：");
        case Kind::File:
            return QString::fromUtf8("无法打开文件，请复制下面的路径，用合适的程序打开：");
        case Kind::Link:
            // Leaves the switch for the return below it, which also gives the function a value on
            // every path.
            break;
    }
    return QString::fromUtf8("无法打开浏览器，请复制下面的地址，在浏览器中打开：");
}

QString DesktopOpener::configuredRefusal() {
    const QString program = MOption::instance()->option(kKey, kGroup).toString().trimmed();
    // An empty result means either that no program is configured or that the configured one is not
    // refused; a setting of blanks counts as not configured.
    return program.isEmpty() ? QString() : OutsideProgram::refusal(program);
}

void DesktopOpener::openFolder(const QString& path, Done done) { open(Kind::Folder, path, std::move(done)); }

void DesktopOpener::openFile(const QString& path, Done done) { open(Kind::File, path, std::move(done)); }

void DesktopOpener::openLink(const QUrl& url, Done done) {
    open(Kind::Link, url.toString(QUrl::FullyEncoded), std::move(done));
}

void DesktopOpener::open(Kind kind, const QString& target, Done done) {
    // A relative path would depend on the working directory. An absolute one begins with '/', so
    // the program cannot take it for an option. Links are checked only for being empty.
    if (target.isEmpty() || (kind != Kind::Link && !QDir::isAbsolutePath(target))) {
        tellNotTaken(kind, target, "no absolute path or address", done);
        return;
    }
    const QString configured = MOption::instance()->option(kKey, kGroup).toString().trimmed();
    if (!configured.isEmpty()) {
        // A configured program that is refused ends the attempt: there is no falling back to
        // xdg-open, and the user sees the message instead. The same holds when it fails in
        // runOpener().
        const QString refusal = OutsideProgram::refusal(configured);
        if (!refusal.isEmpty()) {
            tellNotTaken(kind, target, refusal, done);
            return;
        }
        runOpener(configured, kind, target, std::move(done));
        return;
    }
    const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
    if (!xdgOpen.isEmpty()) {
        runOpener(xdgOpen, kind, target, std::move(done));
        return;
    }
    // Here the answer is known at once, so done runs before open() returns.
    if (QDesktopServices::openUrl(urlOf(kind, target))) {
        if (done) done(true);
        return;
    }
    tellNotTaken(kind, target, "no desktop opener is installed", done);
}

HandOffMessage::HandOffMessage() : m_text(new QLabel(this)), m_target(new QLineEdit(this)) {
    setObjectName("handOffMessage");
    setWindowTitle(QString::fromUtf8("提示"));
    // The message has no parent and show() does not block, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(
        "QWidget { font-family: \"微软雅黑\"; font-size: 14px; color: #333333; } "
        "QDialog { background: white; }");
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    m_text->setObjectName("handOffText");
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    m_target->setObjectName("handOffTarget");
    m_target->setReadOnly(true);
    m_target->setMinimumHeight(32);
    column->addWidget(m_target);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* copy = new QPushButton(QString::fromUtf8("复制"), this);
    copy->setObjectName("handOffCopy");
    auto* close = new QPushButton(QString::fromUtf8("确定"), this);
    close->setObjectName("handOffClose");
    for (QPushButton* button : {copy, close}) {
        button->setMinimumSize(90, 30);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_target->text());
        // Selects the whole text so that the user sees what was copied.
        m_target->selectAll();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Reuses the message still on the screen: a second failure replaces the text and target of the
// first instead of opening another window. Needs a QApplication, which the caller must check. The
// returned pointer dangles once the user closes the message.
HandOffMessage* HandOffMessage::showFor(const QString& text, const QString& target) {
    QPointer<HandOffMessage>& message = shownMessage();
    if (message.isNull()) message = new HandOffMessage;
    message->m_text->setText(text);
    message->m_target->setText(target);
    message->m_target->setCursorPosition(0);
    message->m_target->selectAll();
    message->show();
    message->raise();
    message->activateWindow();
    return message;
}

// Null when no message exists, either before the first or after the last was closed and deleted.
HandOffMessage* HandOffMessage::current() { return shownMessage().data(); }

QString HandOffMessage::text() const { return m_text->text(); }

QString HandOffMessage::target() const { return m_target->text(); }
