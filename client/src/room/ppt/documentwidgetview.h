#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

#include "room/ppt/h5documentwidget.h"
#include "room/video/roompagebase.h"

class COvPPTMainWidget;

namespace Ui {
class DocumentWidgetView;
}

// The classroom page of one course document: its web page kept at 1098:608 inside the page, and under
// it the page controls: the current page label, the thumbnail strip that follows the page and turns it
// (shown at first; a teacher's toggle hides and shows it) and, on a student's page turned away from
// the teacher's, a sign of it with a button back. A loading sign covers the page from the page's
// making until its first page shows; when the page cannot show it (H5Widget::loadFailed) the sign
// says so, with the document's name and a button that loads the page again.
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

    // Widgets of the window that lie over the page's lower corners (the classroom's load readout, chat
    // box, sound controls): the page label and the thumbnail strip keep out of their way, from each
    // side, and follow their places on every resize and show.
    void keepControlsClearOf(const QList<QWidget*>& overlays);

    H5DocumentWidget* h5View() const { return m_h5View; }
    COvPPTMainWidget* thumbStrip() const;
    QPushButton* expandButton() const;
    QWidget* loadingSign() const { return m_loadingSign; }
    QLabel* loadingText() const { return m_loadingText; }
    QPushButton* retryButton() const { return m_retryButton; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QLabel* outOfStepSign() const { return m_outOfStepSign; }
    QPushButton* followButton() const { return m_followButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resizeH5Widget();
    void buildPageControls();
    void onPageShown(int page, int count);
    void showLoadFailure();
    void retryLoad();
    // The student's sign of a page other than the teacher's.
    void updateStepSign();
    void placeControls();

    Ui::DocumentWidgetView* ui;
    H5DocumentWidget* m_h5View;
    QWidget* m_loadingSign;
    QLabel* m_loadingText;
    QPushButton* m_retryButton;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_outOfStepSign = nullptr;
    QPushButton* m_followButton = nullptr;
    QBoxLayout* m_stripRow = nullptr;
    QList<QPointer<QWidget>> m_clearOf;
    int m_shownPage = 0;
    bool m_firstShow = true;
    QString m_docId;
    const Timings m_timings;
};
