// The item views' accessible interface, asked as the AT-SPI bridge asks: on every accessibility event
// the interface the event names is walked (child count, each child, its name, state, place and
// actions), while the views' models are reset, lose rows and their dialogs close. No child may be
// missing below the count a view gives, no invalid index may be logged, and a cell whose row or view
// went must answer as invalid, not crash.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "clienttestmain.h"
#include "common/accessiblebuttons.h"

namespace {

constexpr int kWaitMs = 20000;

// Qt's warnings of an item view asked for a child it cannot make.
QStringList& badIndexMessages() {
    static QStringList messages;
    return messages;
}
QtMessageHandler previousHandler = nullptr;

void noteBadIndex(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("Invalid index", Qt::CaseInsensitive) ||
        message.contains("invalid index", Qt::CaseInsensitive) ||
        message.contains("invalid tree cell", Qt::CaseInsensitive))
        badIndexMessages() << message;
    if (previousHandler) previousHandler(type, context, message);
}

// Every problem the bridge-like walks met.
QStringList& walkProblems() {
    static QStringList problems;
    return problems;
}

// What the bridge reads of a node and its children, two levels down (a row and its widget's buttons).
void walk(QAccessibleInterface* node, int depth) {
    if (!node || !node->isValid()) return;
    node->text(QAccessible::Name);
    node->state();
    node->rect();
    node->role();
    if (QAccessibleActionInterface* action = node->actionInterface()) action->actionNames();
    if (depth == 0) return;
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) {
            walkProblems()
                << QString("child %1 of %2 (of %3) is null").arg(i).arg(node->text(QAccessible::Name)).arg(count);
            continue;
        }
        if (node->indexOfChild(child) != i)
            walkProblems() << QString("child %1 says it is child %2").arg(i).arg(node->indexOfChild(child));
        walk(child, depth - 1);
    }
}

// Cells a reader holds on to: asked again on every event, also while their view is being destroyed.
QList<QAccessible::Id>& heldCells() {
    static QList<QAccessible::Id> ids;
    return ids;
}

QAccessible::Id hold(QAccessibleInterface* cell) {
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    heldCells() << id;
    return id;
}

// The bridge's share of every event: the interface it names, walked, and the cells it holds read.
void walkOnEvent(QAccessibleEvent* event) {
    if (QAccessibleInterface* node = event->accessibleInterface()) walk(node, 2);
    for (const QAccessible::Id id : heldCells()) walk(QAccessible::accessibleInterface(id), 1);
}

QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// A row of the lessons list: a label and a button, drawn by a widget over a list item.
QWidget* lessonRow(const QString& name, int* pressed) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->addWidget(new QLabel(name));
    auto* join = new QPushButton(QString::fromUtf8("进入课堂"));
    QObject::connect(join, &QPushButton::clicked, [pressed] { ++*pressed; });
    layout->addWidget(join);
    return row;
}

// Presses a node's default action, as a reader does.
void press(QAccessibleInterface* node) {
    QVERIFY(node && node->actionInterface());
    QVERIFY(!node->actionInterface()->actionNames().isEmpty());
    node->actionInterface()->doAction(node->actionInterface()->actionNames().first());
}

}  // namespace

class AccessibleItemViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AccessibleButtons::install();
        previousHandler = qInstallMessageHandler(noteBadIndex);
        QAccessible::installUpdateHandler(walkOnEvent);
        QAccessible::setActive(true);
    }
    void init() {
        heldCells().clear();
        badIndexMessages().clear();
        walkProblems().clear();
    }
    void cleanup() {
        QVERIFY2(badIndexMessages().isEmpty(), qPrintable(badIndexMessages().join('\n')));
        QVERIFY2(walkProblems().isEmpty(), qPrintable(walkProblems().join('\n')));
    }

    // The courseware dialog's file chooser: its list has a model of four columns rooted at a folder
    // it reads in the background. Asked before the folder is read, on another folder, and as it
    // closes, it gives no child it cannot make.
    void fileChooserList() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString& name : {"a.pptx", "b.pdf", "c.docx"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(folder.path()).mkdir("empty"));
        auto* dialog = new QFileDialog(nullptr, QString::fromUtf8("请选择小于30M的课件"), folder.path());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->show();
        QPointer<QListView> list = dialog->findChild<QListView*>("listView");
        QVERIFY(list);
        QAccessibleInterface* node = accessible(list);
        QVERIFY(node && node->tableInterface());
        walk(node, 2);
        // Read: the three files and the folder.
        QTRY_COMPARE_WITH_TIMEOUT(node->childCount(), 4, kWaitMs);
        walk(node, 2);
        QAccessibleInterface* first = node->child(0);
        QVERIFY(first);
        QCOMPARE(first->role(), QAccessible::ListItem);
        const QAccessible::Id held = hold(first);
        // Another folder, empty: the rows go.
        dialog->setDirectory(folder.filePath("empty"));
        QTRY_COMPARE_WITH_TIMEOUT(node->childCount(), 0, kWaitMs);
        for (int i = 0; i < 4; ++i) QVERIFY(!node->child(i));
        QAccessibleInterface* stale = QAccessible::accessibleInterface(held);
        QVERIFY(!stale || !stale->isValid());
        dialog->setDirectory(folder.path());
        QTRY_COMPARE_WITH_TIMEOUT(node->childCount(), 4, kWaitMs);
        const QAccessible::Id last = hold(node->child(3));
        dialog->reject();
        delete dialog;
        QVERIFY(!list);
        stale = QAccessible::accessibleInterface(last);
        QVERIFY(!stale || !stale->isValid());
    }

    // A list whose rows are widgets (the lessons list): each row is an item with its widget's name,
    // its action chooses it as a click does, and the row's button is in the tree and pressed by its
    // action. Rows removed or the whole list cleared leave no cell answering for a row that went.
    void widgetRows() {
        QListWidget list;
        int joins = 0;
        for (int i = 0; i < 3; ++i) {
            auto* item = new QListWidgetItem(&list);
            const QString name = QString::fromUtf8("第%1课 进入课堂").arg(i + 1);
            item->setData(Qt::AccessibleTextRole, name);
            list.setItemWidget(item, lessonRow(name, &joins));
        }
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QAccessibleInterface* node = accessible(&list);
        QCOMPARE(node->childCount(), 3);
        walk(node, 3);
        QAccessibleInterface* second = node->child(1);
        QCOMPARE(second->text(QAccessible::Name), QString::fromUtf8("第2课 进入课堂"));
        QCOMPARE(second->childCount(), 1);
        QAccessibleInterface* join = nullptr;
        QAccessibleInterface* row = second->child(0);
        for (int i = 0; i < row->childCount(); ++i) {
            if (row->child(i)->text(QAccessible::Name) == QString::fromUtf8("进入课堂")) join = row->child(i);
        }
        QVERIFY(join);
        press(join);
        QTRY_COMPARE_WITH_TIMEOUT(joins, 1, kWaitMs);
        QList<int> clicked;
        connect(&list, &QListWidget::itemClicked, this, [&](QListWidgetItem* item) { clicked << list.row(item); });
        press(second);
        QTRY_COMPARE_WITH_TIMEOUT(clicked, QList<int>{1}, kWaitMs);
        QVERIFY(second->state().selected);

        const QAccessible::Id held = hold(node->child(2));
        delete list.takeItem(0);
        QCOMPARE(node->childCount(), 2);
        walk(node, 3);
        QAccessibleInterface* moved = QAccessible::accessibleInterface(held);
        QVERIFY(!moved || !moved->isValid() || node->indexOfChild(moved) == 1);
        QVERIFY(!node->child(2));
        const QAccessible::Id kept = hold(node->child(0));
        list.clear();
        QCOMPARE(node->childCount(), 0);
        QVERIFY(!node->child(0));
        QAccessibleInterface* gone = QAccessible::accessibleInterface(kept);
        QVERIFY(!gone || !gone->isValid());
    }

    // A table of four columns that loses its rows while a reader holds its cells, then closes with
    // its dialog.
    void tableLosesRowsAndCloses() {
        auto* dialog = new QDialog;
        auto* table = new QTableWidget(2, 4, dialog);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column)
                table->setItem(row, column, new QTableWidgetItem(QString("%1/%2").arg(row).arg(column)));
        }
        (new QVBoxLayout(dialog))->addWidget(table);
        dialog->show();
        QAccessibleInterface* node = accessible(table);
        QCOMPARE(node->tableInterface()->rowCount(), 2);
        QCOMPARE(node->childCount(), 8);
        walk(node, 2);
        QCOMPARE(node->child(5)->text(QAccessible::Name), QString("1/1"));
        QCOMPARE(node->tableInterface()->cellAt(1, 3)->text(QAccessible::Name), QString("1/3"));
        const QAccessible::Id held = hold(node->child(4));
        table->setRowCount(0);
        QCOMPARE(node->childCount(), 0);
        for (int i = 0; i < 4; ++i) QVERIFY(!node->child(i));
        QVERIFY(!node->tableInterface()->cellAt(0, 0));
        QAccessibleInterface* stale = QAccessible::accessibleInterface(held);
        QVERIFY(!stale || !stale->isValid());
        table->setRowCount(1);
        table->setItem(0, 0, new QTableWidgetItem("new"));
        QCOMPARE(node->child(0)->text(QAccessible::Name), QString("new"));
        const QAccessible::Id last = hold(node->child(0));
        dialog->close();
        delete dialog;
        stale = QAccessible::accessibleInterface(last);
        QVERIFY(!stale || !stale->isValid());
    }
};

ZV_QTEST_MAIN(AccessibleItemViewsTest)
#include "tst_accessibleitemviews.moc"
