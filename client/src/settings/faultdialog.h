#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The problem report of a lesson: a problem type, an optional phone number and a description of at
// least five characters, sent as one feedback record through the web API client. Missing or short
// input only turns its field red. The dialog closes once the record is handed over; the reply is
// only logged by the web API client.
class FaultDialog : public QDialog {
    Q_OBJECT
public:
    // The type list's first entry: no type chosen.
    static constexpr const char* kNoType = "请选择类型";
    static constexpr int kMinDescription = 5;

    explicit FaultDialog(QWidget* parent = nullptr);

    void Init();
    // The text without its line feeds.
    static QString TextEdit(QString text);

public slots:
    void on_textEdit_textChanged();
    void on_comboBox_currentTextChanged(const QString& text);

private:
    void submit();

    QComboBox* m_type = nullptr;
    QLineEdit* m_phone = nullptr;
    QTextEdit* m_description = nullptr;
};
