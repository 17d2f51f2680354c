#pragma once

#include <QLabel>
#include <QString>

// One comment tag: a rounded coloured label that a left press checks (grey) and unchecks again.
// While its group has reached its maximum, an unchecked label refuses to be checked.
class JtcEvaLabel : public QLabel {
    Q_OBJECT
public:
    explicit JtcEvaLabel(QWidget* parent = nullptr);

    void setLabelText(const QString& text, int id);
    void setLabelColor(const QString& color);

    int id() const { return m_id; }
    QString labelColor() const { return m_color; }
    bool isChecked() const { return m_checked; }
    bool canClick() const { return m_canClick; }
    void setCanClick(bool canClick) { m_canClick = canClick; }

signals:
    void labelClicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restyle();

    QString m_text;
    int m_id = 0;
    QString m_color = QStringLiteral("#ffac00");
    bool m_canClick = true;
    bool m_checked = false;
};
