#pragma once

#include <QObject>
#include <QString>

class QLabel;

// Shows a text in a one-line label of fixed width: cut with "…" when it does not fit, the whole
// text then in the label's tool tip. Follows the label's later size and font changes.
class ElidedLabelText : public QObject {
    Q_OBJECT
public:
    static void setText(QLabel* label, const QString& text);
    // The text last given to setText, whole.
    static QString fullText(const QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ElidedLabelText(QLabel* label);
    void apply();

    QLabel* m_label;
    QString m_text;
};
