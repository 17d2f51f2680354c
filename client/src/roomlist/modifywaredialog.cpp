/*
 * Lets the user edit one courseware and sends the change through ApiWrapper. The constructor
 * builds the form, connects the buttons and has initUI() fill the combos; the caller then sets the
 * courseware id and the present values before running the dialog. The combos are filled in the
 * order of the LibraryTables arrays, so a combo index is also a table index, and saving relies on
 * that to find the ids.
 */
#include "roomlist/modifywaredialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "roomlist/librarytables.h"
#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"

ModifyWareDialog::ModifyWareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ModifyWareDialog");
    setWindowTitle("Dialog");
    setFixedSize(600, 400);
    setStyleSheet(
        "#ModifyWareDialog { background-color: white; } QWidget { font: 14px \"微软雅黑\"; }"
        "QLabel { color: #333333; }"
        "QLineEdit, QComboBox { border: 1px solid #e9e9e9; border-radius: 3px; background: rgb(250, 250, 250); }"
        "QComboBox QAbstractItemView::item { min-height: 30px; }"
        "QComboBox::down-arrow { image: url(:/setting/setting/setting-combo-arrow-down.png); }"
        "QComboBox::down-arrow:on { image: url(:/setting/setting/setting-combo-arrow-up.png); }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = nullptr;
    layout->addWidget(LibraryWindows::titleStrip(this, QString::fromUtf8("修改课件"), &close, true));

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setFixedSize(600, 360);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(20);
    column->setContentsMargins(20, 20, 20, 20);
    m_name = new QLineEdit(body);
    m_name->setObjectName("lineEditName");
    m_name->setMinimumSize(310, 40);
    LibraryWindows::addFieldRow(column, body, "labelName", "课件名称：", m_name);
    LibraryWindows::addChoiceRow(column, body, &m_grade, &m_subject, false);
    column->addStretch();
    const LibraryWindows::ButtonRow buttons =
        LibraryWindows::addButtonRow(column, body, "ButtonSave", QString::fromUtf8("保存"), 0);
    layout->addWidget(body);
    LibraryWindows::makeFrameless(this);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.cancel, &QToolButton::clicked, this, &QDialog::reject);
    // Cancel rejects the dialog and also emits beAboutToClose(); the close button of the title
    // strip only rejects.
    connect(buttons.cancel, &QToolButton::clicked, this, &ModifyWareDialog::beAboutToClose);
    // Connects ButtonSave to on_ButtonSave_clicked() by object name. It has to run after the
    // button exists, and renaming either the button or the slot breaks the link.
    QMetaObject::connectSlotsByName(this);
    initUI();
}

void ModifyWareDialog::initUI() {
    for (QComboBox* box : {m_grade, m_subject}) {
        // With a plain QListView as the popup, the style sheet's min-height for items takes
        // effect; the box is the view's parent.
        box->setView(new QListView(box));
        box->clear();
    }
    for (const LibraryTables::Entry& grade : LibraryTables::kGrades) m_grade->addItem(QString::fromUtf8(grade.shown));
    for (const LibraryTables::Entry& subject : LibraryTables::kSubjects) {
        m_subject->addItem(QString::fromUtf8(subject.shown));
    }
    m_gradeIndex = m_subjectIndex = -1;
    // Adding the first item to an empty combo selects it, so the selection is cleared again here;
    // otherwise an untouched dialog would save the first grade and subject.
    m_grade->setCurrentIndex(-1);
    m_subject->setCurrentIndex(-1);
}

void ModifyWareDialog::setWareName(const QString& name) { m_name->setText(name); }

void ModifyWareDialog::setGrade(const QString& text) {
    // findText() matches the whole text by default, so it must be the table's shown form: "初一" is
    // found, "Junior One" is not.
    const int index = m_grade->findText(text);
    if (index >= 0) m_grade->setCurrentIndex(index);
}

void ModifyWareDialog::setSubject(const QString& text) {
    const int index = m_subject->findText(text);
    if (index >= 0) m_subject->setCurrentIndex(index);
}

int ModifyWareDialog::getCatId(int index) { return LibraryTables::gradeIdAt(index); }

int ModifyWareDialog::getTagId(int index) { return LibraryTables::subjectIdAt(index); }

void ModifyWareDialog::on_ButtonSave_clicked() {
    m_gradeIndex = m_grade->currentIndex();
    m_subjectIndex = m_subject->currentIndex();
    // Grade index 2 gives id 41; with nothing chosen the index is -1 and the id sent is 0.
    m_catId = getCatId(m_gradeIndex);
    m_tagId = getTagId(m_subjectIndex);
    // The name too: a new name typed here is what the user asked for.
    ApiWrapper::instance()->editCourseware(m_coursewareId, m_catId, m_tagId, m_name->text().trimmed());
    // The dialog closes as accepted without looking at any result of the edit.
    accept();
}
