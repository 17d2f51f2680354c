#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// Changes the name, grade and subject of one courseware; an empty name keeps the one it has.
class ModifyWareDialog : public QDialog {
    Q_OBJECT
public:
    explicit ModifyWareDialog(QWidget* parent = nullptr);

    void initUI();
    void setWareName(const QString& name);
    // Select the item with that text; a text no item has keeps the selection.
    void setGrade(const QString& text);
    void setSubject(const QString& text);
    void setCoursewareId(int id) { m_coursewareId = id; }

    static int getCatId(int index);
    static int getTagId(int index);

signals:
    void beAboutToClose();

public slots:
    void on_ButtonSave_clicked();

private:
    QLineEdit* m_name = nullptr;
    QComboBox* m_grade = nullptr;
    QComboBox* m_subject = nullptr;
    int m_gradeIndex = -1;
    int m_subjectIndex = -1;
    int m_coursewareId = 0;
    int m_catId = 0;
    int m_tagId = 0;
};
