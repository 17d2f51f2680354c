#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

class TrialRoomItem;

namespace Ui {
class TrialClassWidget;
}

// Strict ordering of the support list: on-line staff first, then by status from high to low.
bool statusLessThan(const QVariant& a, const QVariant& b);

// The trial page: the student's own study planner above, the school's support staff below (off-line
// staff left out, on-line first), a page of cards at a time; a card's button joins that room.
class TrialClassWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 9;
    static constexpr int kStudentPageSize = 6;

    explicit TrialClassWidget(QWidget* parent = nullptr);
    ~TrialClassWidget() override;

signals:
    // A support room's join was accepted: the classroom may open.
    void classRoomEntryReady();

public slots:
    void getList();
    // Joins a support room the server chooses (for a support account).
    void enterRoom();
    QVariantList GetShowList(QVariantList list);
    void onGetSupportList(QVariantList list);
    void onGetTeachSupportList(QJsonValue list);
    void updateTrialClass();
    void onTrialRoom();
    void onTeachMRoom();
    void onSupportJoinResult(QString errorInfo, QJsonObject roomInfo = QJsonObject());

private:
    int pageSize() const;
    void showNextPage();

    Ui::TrialClassWidget* ui;
    QVariantList m_showList;
    int m_pageStart = 0;
    QList<TrialRoomItem*> m_cards;
};
