#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>

// The "zuva" object of a document's or the whiteboard's web page: the page reads and writes its
// properties, calls its public slots and listens to its signals; the client runs short scripts on the
// page. It holds the teacher's page turns for a moment before they leave as page records, passes
// drawing steps both ways, makes the page follow the teacher's position and keeps the chosen drawing
// tool applied. The page reaches every name here by name: they stay letter for letter
// (onPageChnaged, saveSanp, savePptFinsihed, "zuvaFilp"). GUI thread only.
class ZvDocObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString docId READ docId WRITE setDocId NOTIFY docIdChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString pptUrl READ pptUrl WRITE setPptUrl NOTIFY pptUrlChanged)
    Q_PROPERTY(QString docName READ docName WRITE setDocName NOTIFY docNameChanged)
    Q_PROPERTY(bool isPpt READ isPpt WRITE setIsPpt NOTIFY isPptChanged)
    Q_PROPERTY(bool isCanPen READ isCanPen WRITE setIsCanPen NOTIFY isCanPenChanged)
    Q_PROPERTY(bool isWhite READ isWhite WRITE setIsWhite NOTIFY isWhiteChanged)
    Q_PROPERTY(bool isCanJump READ isCanJump WRITE setIsCanJump NOTIFY isCanJumpChanged)
    Q_PROPERTY(bool isTeacher READ isTeacher WRITE setIsTeacher NOTIFY isTeacherChanged)

public:
    // The page's report of a document it could not show: this text, then the script's error.
    static constexpr const char* kLoadFailedReport = "loadingFailed:";

    struct Timings {
        static constexpr int kHoldMs = 1000;
        static constexpr int kReapplyMs = 100;
        static constexpr int kDelayedJumpMs = 1000;
        int holdMs = kHoldMs;                // page changes held before they are passed on
        int reapplyMs = kReapplyMs;          // the chosen tool applied again after a load or a page change
        int delayedJumpMs = kDelayedJumpMs;  // a jump asked for before the page was ready, after it is
    };
    static_assert(Timings::kHoldMs == 1000, "page changes are held for 1000 ms");
    static_assert(Timings::kReapplyMs == 100, "the tool is applied again 100 ms after a load or page change");
    static_assert(Timings::kDelayedJumpMs == 1000, "an early jump is posted 1000 ms after the page is ready");

    // Where scripts, page records and drawing steps go: the object's web page and the room operations
    // in the product; recorders in tests.
    struct Outlets {
        std::function<void(const QString& script)> runScript;
        std::function<void(const QVariantMap& record)> sendPageInfo;
        std::function<void(const QString& docId, const QString& drawStr)> sendPainterInfo;
    };

    explicit ZvDocObject(QObject* parent = nullptr);
    ZvDocObject(QObject* parent, const Timings& timings, Outlets outlets = {});

    QString docId() const { return m_docId; }
    QString userId() const { return m_userId; }
    QString pptUrl() const { return m_pptUrl; }
    QString docName() const { return m_docName; }
    bool isPpt() const { return m_isPpt; }
    bool isCanPen() const { return m_isCanPen; }
    bool isWhite() const { return m_isWhite; }
    bool isCanJump() const { return m_isCanJump; }
    bool isTeacher() const { return m_isTeacher; }
    bool pageReady() const { return m_pageReady; }

    void setDocId(const QString& id);
    void setUserId(const QString& id);
    void setPptUrl(const QString& url);
    void setDocName(const QString& name);
    void setIsPpt(bool ppt);
    void setIsCanPen(bool canPen);
    void setIsWhite(bool white);
    void setIsCanJump(bool canJump);
    void setIsTeacher(bool teacher);

    // The whiteboard's save, asked for by the client only (not a slot: the page cannot call it). The
    // page's next pptSave is written to `path` when it lies inside the course folder.
    void saveWhite(const QString& path);

    // A text as a script string literal (JSON): quotes, backslashes, line breaks and "</script>" arrive
    // unchanged as one string.
    static QString scriptString(const QString& text);

signals:
    void webActivate();
    void saveSnapFinished();
    void userIdChanged();
    void pptUrlChanged();
    void isPptChanged();
    void isWhiteChanged();
    void penActionChanged(QString data);
    void sigPayChanged(QString data);
    void sigPayChanged(int id, QString data);
    void paintLive(QString data);
    void actionLive(QString data);
    void penActionLiveChanged(QString data);
    void zuvaClickerSend(QString data);
    void zuvaClickerAction(QString data);
    void isCanPenChanged();
    void isCanJumpChanged();
    void isTeacherChanged();
    void docIdChanged();
    void docNameChanged();
    void zuvaOpenFileSend(QString name, QString url);
    void zuvaOpenPictureSend(QString name, QString url);
    void zuvaChatBanSend(int type);
    void zuvaChatActionSend(QString data);
    void savePptFinsihed(QString filePath);
    void openVideo();
    void openPptSkip(int count);
    void pageChanged(int page, int step, int count);
    void loadFinished();
    void pptLoaded();
    // Every page report as it arrives (no hold): the page on view and the page count, for the
    // document page's own controls.
    void pageShown(int page, int count);
    // The page could not show its document (its script's error, e.g. a PDF that pdf.js cannot read).
    void pageFailed(QString reason);

public slots:
    void pptChanged(QString data);
    void pptPaint(QString data);
    void zuvaLoadFinished();
    void pptSave(QString data);
    void payChanged(QString data);
    void callChanged(int id, QString data);
    void pptPaintLive(QString data);
    void zuvaActionLive(QString data);
    void clickerSend(QString data);
    void clickerAction(QString data);
    void zuvaOpenFile(QString data);
    void zuvaChatBan(int type);
    void zuvaChatAction(QString data);
    void zuvaOpenVideo();
    void pptSkip();
    void pptSnapUploaded();
    void saveSanp();
    void pptActivate();
    void zuvaLoadSnap();
    void setWebObject(QObject* web);
    void jumpPpt(int page, int step = 0);
    void setPptAction(QString action);
    void setPptLiveAction(QString action);
    void setPenEraserMode(int width = 3);
    void setPenInfo(int mode, int width, QColor color);
    void setTextFont(int fontSize, QColor color);
    void setShape(int type, int width, QColor color);
    void setNormalMode();
    void penDeleteMode();
    void setPenRevoke();
    void runJs(QString js);
    void addPic(QString url);
    void loadWhite(QString url);
    void urlLoadFinished();
    void clearPen();
    void onJumpPpt(int page);
    void onPptLoaded();
    void onPageChnaged(int page, int step, int count);

private slots:
    void onDelayJump();
    void updateMode();
    bool canEmit(int page, int step);
    void onDelayTimeout();

private:
    struct Position {
        int page;
        int step;
    };

    void run(const QString& script);
    // "name(<text as a string literal>);"
    void runWithText(const char* function, const QString& text);
    bool toolsLive() const { return m_isCanPen && m_pageReady; }
    void afterReapplyDelay();
    void sendPageRecord(int page, int step, int count);
    void onPainterInfo(const QString& id, const QString& data);
    // Marks the page ready and passes it the drawing steps that came before.
    void pageBecameReady();
    void onViewModelChanged(const QString& id);
    static QString colorName(const QColor& color);
    // Whether `path` lies inside the course folder (both taken canonically).
    static bool insideCourseFolder(const QString& path);

    Timings m_timings;
    Outlets m_outlets;

    QString m_docId;
    QString m_userId;
    QString m_pptUrl;
    QString m_docName;
    bool m_isPpt = true;
    bool m_isCanPen = false;
    bool m_isWhite = false;
    bool m_isCanJump = false;
    bool m_isTeacher = false;

    bool m_pageReady = false;
    Position m_pendingJump{-1, -1};
    Position m_jumpTarget{-1, -1};
    int m_currentPage = 1;
    int m_currentStep = 0;
    int m_pageCount = 0;
    int m_penWidth = 0;
    int m_eraserWidth = 0;
    QColor m_penColor;
    int m_toolMode = 0;
    int m_penMode = 0;
    QFont m_textFont;
    QColor m_textColor;
    int m_shapeType = 0;
    int m_shapeWidth = 0;
    QColor m_shapeColor;
    Position m_jumpOrigin{0, 0};
    QPointer<QObject> m_webPage;
    QString m_whiteSavePath;  // empty while no save request is open
    QTimer m_delayTimer;
    bool m_firstChangePending = true;
    // Drawing steps of this page that came before it was ready, in order; bounded.
    static constexpr int kMaxHeldSteps = 20000;
    QStringList m_heldSteps;
};
