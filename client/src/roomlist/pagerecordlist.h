#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class DateGroupWidget;
class NoteWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class ZvBaseButton;

// The main window's page of finished lessons: one row per lesson the finished-lesson model has fetched, grouped by the
// day the lesson started, a button for the next page, and a lesson's class note shown in place of the list.
class PageRecordList : public QWidget {
    Q_OBJECT
public:
    // The "more" button's pictures change this often while a page loads.
    static constexpr int kLoadingFrameMs = 200;
    static constexpr int kFrameCount = 3;
    static const QSize kRowSize;

    static_assert(kLoadingFrameMs == 200, "the loading pictures change every 200 ms");
    struct Timings {
        int loadingFrameMs = kLoadingFrameMs;
    };

    explicit PageRecordList(QWidget* parent = nullptr);
    PageRecordList(const Timings& timings, QWidget* parent);

    int rowCount() const { return m_rowCount; }
    int frame() const { return m_frame; }
    DateGroupWidget* listWidget() const { return m_list; }

signals:
    // A row's replay button: the lesson's name and its playback list.
    void replayRequested(QString lessonName, QJsonArray playbackList);

public slots:
    void updateRecordList();
    void onOpenNote(QString octId);
    void onNoteReturn();
    void onListChanged();
    void updateMoreButtonIcon();

private:
    void buildForm();
    void onBeginSelect();
    void onEndSelect();

    QStackedWidget* m_stack = nullptr;
    QWidget* m_pageList = nullptr;
    QWidget* m_pageNone = nullptr;
    QWidget* m_pageNote = nullptr;
    DateGroupWidget* m_list = nullptr;
    QPushButton* m_more = nullptr;
    ZvBaseButton* m_return = nullptr;
    NoteWidget* m_note = nullptr;
    QTimer* m_loadingTimer = nullptr;
    int m_rowCount = 0;
    int m_frame = 1;
};
