#pragma once

#include <QTextEdit>

// A rich-text field without a vertical scroll bar whose height always equals its content's.
class AutoHeightTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit AutoHeightTextEdit(QWidget* parent = nullptr);
    explicit AutoHeightTextEdit(const QString& text, QWidget* parent = nullptr);

public slots:
    void onSizeChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setUp();
};
