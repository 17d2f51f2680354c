#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class HomeworkItem;
}

// One row of the homework page: title, date, stage, subject, status and the one action the user's
// role has for it (open a page of the web site, or mark a submitted task as marked).
class HomeworkItem : public QWidget {
    Q_OBJECT
public:
    enum TaskStatus { kUnfinished = 0, kUnchecked = 1, kChecked = 2 };

    explicit HomeworkItem(QWidget* parent = nullptr);
    ~HomeworkItem() override;

    void setData(const QVariantMap& task);
    // Status text and button from the stored status and the log-in's role.
    void updateStatus();

private:
    void onButtonClicked();
    void onStatusChanged(bool result, QString id);

    Ui::HomeworkItem* ui;
    QString m_taskId;
    int m_status = kUnfinished;
};
