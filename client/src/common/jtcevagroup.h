#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class JtcEvaLabel;

// Keeps at most three of its tag labels checked and reports the checked ones' ids.
class JtcEvaGroup : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxChecked = 3;

    explicit JtcEvaGroup(QObject* parent = nullptr);

    void addEvaLabel(JtcEvaLabel* label);
    // The ids of the checked labels in the order they were added, joined by "|".
    QString getCheckedString() const;

public slots:
    void onLabelClicked(bool checked);

private:
    int checkedCount() const;

    QList<QPointer<JtcEvaLabel>> m_labels;
};
