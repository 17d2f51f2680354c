#pragma once

#include <QList>
#include <QWidget>

#include "room/ppt/mediainfo.h"

class PptName;
class QVBoxLayout;
class Ui_PptList;

// The drop-down list of the classroom's open pages, one row each in the classroom's order (newest
// first). A row's click asks to show its page; a row's close takes the row out and reports the page
// as closed. 20 px high plus 26 px a row.
class PptList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmptyHeight = 20;
    static constexpr int kRowHeight = 26;

    explicit PptList(QWidget* parent = nullptr);
    ~PptList() override;

    void setData(const QList<MediaInfo>& list);
    void deleteListItem(QWidget* page);
    void deleteAllitemsOfLayout(QVBoxLayout* layout);
    // The rows in layout order.
    QList<PptName*> rows() const;

signals:
    void sig_showPPt(QWidget* page, QString id, QString strtitle);
    void sig_RemoveData(QWidget* page);
    void sig_setPos();

public slots:
    void onclosewidget(QWidget* id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Out of the layout and the list's height; deleted later, since a row may be inside its own click.
    void takeOut(QWidget* row);

    Ui_PptList* ui;
};
