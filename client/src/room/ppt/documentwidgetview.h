#pragma once

#include <QWidget>

#include "room/ppt/h5documentwidget.h"
#include "room/video/roompagebase.h"

class COvPPTMainWidget;

namespace Ui {
class DocumentWidgetView;
}

// The classroom page of one course document: its web page kept at 1098:608 inside the page, and under
// it the thumbnail strip (a teacher's toggle shows it) that follows the page and turns it.
class DocumentWidgetView : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    struct Timings {
        static constexpr int kStripFillMs = 1000;
        int stripFillMs = kStripFillMs;  // from the first show to the strip's list
        H5Widget::Timings h5;
    };
    static_assert(Timings::kStripFillMs == 1000, "the strip is filled 1000 ms after the first show");

    explicit DocumentWidgetView(const QString& docId, QWidget* parent = nullptr);
    DocumentWidgetView(const QString& docId, QWidget* parent, const Timings& timings,
                       const ZvDocObject::Outlets& outlets = ZvDocObject::Outlets());
    ~DocumentWidgetView() override;

    void processDraw(const QVariantMap& tool) override;

    H5DocumentWidget* h5View() const { return m_h5View; }
    COvPPTMainWidget* thumbStrip() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void resizeH5Widget();

    Ui::DocumentWidgetView* ui;
    H5DocumentWidget* m_h5View;
    bool m_firstShow = true;
    QString m_docId;
    const Timings m_timings;
};
