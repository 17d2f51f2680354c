#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class NoHomeworkWidget;

namespace Ui {
class PageHomeWork;
}

// The homework page: filter buttons by the log-in's role, the question-bank button and the list of
// tasks, filtered on the client; an empty state when no row is shown.
class PageHomeWork : public QWidget {
    Q_OBJECT
public:
    explicit PageHomeWork(QWidget* parent = nullptr);
    ~PageHomeWork() override;

    // True when the task is left out under the checked filter.
    bool isFilter(const QVariantMap& task);
    // Shows the filters and the question-bank picture of the current log-in's role.
    void applyRole();

public slots:
    void select();
    void onListChanged(bool result, QVariantList list);

private:
    Ui::PageHomeWork* ui;
    NoHomeworkWidget* m_empty;
};
