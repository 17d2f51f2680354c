/*
 * Turns a web page's text reports into Qt signals and room records, and client requests into short
 * scripts run on that page. Page turns go through onPageChnaged and leave as pageChanged, which
 * under a teacher's login also becomes a page record. Drawing steps leave through pptPaint and
 * arrive through onPainterInfo, matched by document id. Until a load report sets m_pageReady,
 * arriving steps and the latest jump are kept and tool choices are only stored; updateMode applies
 * the stored tool later. A whiteboard file is written only when saveWhite was called before the
 * page's pptSave.
 */
#include "room/ppt/zvdocobject.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

#include "common/pathsettings.h"
#include "room/ppt/documentviewmodel.h"
#include "wapper/apiwrapper.h"
#include "wapper/opdocpage.h"
#include "wapper/opdocpainter.h"

namespace {

// The drawing operation's remote-call type.
const qint64 kDocPainterType = 104;

}  // namespace

ZvDocObject::ZvDocObject(QObject* parent) : ZvDocObject(parent, Timings()) {}

ZvDocObject::ZvDocObject(QObject* parent, const Timings& timings, Outlets outlets)
    : QObject(parent), m_timings(timings), m_outlets(std::move(outlets)) {
    // The page's view gives the script outlet (H5Widget); without one, scripts go nowhere.
    if (!m_outlets.runScript) m_outlets.runScript = [](const QString&) {};
    // Outlets the caller left empty are filled in here, so the rest of the class calls them
    // without a check; calling an empty std::function would throw.
    if (!m_outlets.sendPageInfo) m_outlets.sendPageInfo = &OpDocPage::sendPageInfo;
    if (!m_outlets.sendPainterInfo) m_outlets.sendPainterInfo = &OpDocPainter::sendPainterInfo;

    // With a single-shot timer, start() on a running hold begins it anew, so a burst of page
    // reports ends in one timeout.
    m_delayTimer.setSingleShot(true);
    // A coarse timer may end the hold up to 5 % early.
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    m_delayTimer.setInterval(m_timings.holdMs);
    connect(&m_delayTimer, &QTimer::timeout, this, &ZvDocObject::onDelayTimeout);

    // The lambda reads m_docId when the signal fires, so a step leaves under the id set at that
    // moment, not the one at construction.
    connect(this, &ZvDocObject::penActionChanged, this,
            [this](const QString& data) { m_outlets.sendPainterInfo(m_docId, data); });
    connect(OpDocPainter::instance(kDocPainterType), &OpDocPainter::painterInfoReceive, this,
            &ZvDocObject::onPainterInfo);
    // The login role is read once, here. The isTeacher property has no part in whether page
    // records are sent; it only steers the scripts run in pptChanged.
    if (ApiWrapper::instance()->isLoginAsTeacher())
        connect(this, &ZvDocObject::pageChanged, this, &ZvDocObject::sendPageRecord);
    connect(DocumentViewModel::instance(), &DocumentViewModel::docChanged, this, &ZvDocObject::onViewModelChanged);
}

QString ZvDocObject::scriptString(const QString& text) {
    // QJsonDocument takes an array or an object at its top level, so the text is wrapped in an
    // array and the two brackets are cut off again. For example, a"b becomes ["a\"b"] and then
    // "a\"b", with its quotes.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    // Line separators end a statement in older script engines; "</" never closes anything here but
    // stays harmless wherever the text is embedded.
    literal.replace(QChar(0x2028), "\\u2028").replace(QChar(0x2029), "\\u2029").replace("</", "<\\/");
    return literal;
}

void ZvDocObject::run(const QString& script) { m_outlets.runScript(script); }

void ZvDocObject::runWithText(const char* function, const QString& text) {
    // Both values go in through one arg call, so a "%1" or "%2" inside the text is not taken for a
    // placeholder.
    run(QString("%1(%2);").arg(QLatin1String(function), scriptString(text)));
}

// HexRgb leaves out the alpha channel: a half-transparent red reaches the page as "#ff0000".
QString ZvDocObject::colorName(const QColor& color) { return color.name(QColor::HexRgb); }

// --- properties ---

void ZvDocObject::setDocId(const QString& id) {
    qDebug() << "docId" << id;
    m_docId = id;
    emit docIdChanged();
}

void ZvDocObject::setUserId(const QString& id) {
    qDebug() << "userId" << id;
    m_userId = id;
    emit userIdChanged();
}

void ZvDocObject::setPptUrl(const QString& url) {
    qDebug() << "pptUrl" << url;
    m_pptUrl = url;
    emit pptUrlChanged();
}

void ZvDocObject::setDocName(const QString& name) {
    m_docName = name;
    emit docNameChanged();
}

void ZvDocObject::setIsPpt(bool ppt) {
    qDebug() << "ppt" << (ppt ? "true" : "false");
    m_isPpt = ppt;
    // A ppt turns drawing on, so the order of the property writes matters: isCanPen set to false
    // before isPpt is set to true does not last.
    if (ppt) m_isCanPen = true;
    emit isPptChanged();
}

void ZvDocObject::setIsCanPen(bool canPen) {
    m_isCanPen = canPen;
    emit isCanPenChanged();
    // Before the page is ready only the property is kept and no script is run.
    if (!m_pageReady) return;
    m_isCanJump = canPen;
    if (m_isPpt || m_isWhite) run(canPen ? "zuvaFilp(1);" : "zuvaFilp(0);");
}

void ZvDocObject::setIsWhite(bool white) {
    m_isWhite = white;
    emit isWhiteChanged();
}

void ZvDocObject::setIsCanJump(bool canJump) {
    m_isCanJump = canJump;
    emit isCanJumpChanged();
}

void ZvDocObject::setIsTeacher(bool teacher) {
    m_isTeacher = teacher;
    emit isTeacherChanged();
}

// --- the page's reports ---

void ZvDocObject::pptChanged(QString data) {
    qDebug() << "info:" << data;
    if (data == "loadingEnd") {
        pageBecameReady();
        afterReapplyDelay();
        if (m_pendingJump.page != -1) QTimer::singleShot(m_timings.delayedJumpMs, this, &ZvDocObject::onDelayJump);
        return;
    }
    // Tested before "slide", because the script's error text may itself contain that word and
    // would then be read as a page report.
    if (data.startsWith(QLatin1String(kLoadFailedReport))) {
        // Bounded: the text is the page script's, the log line and the signal carry a short one.
        emit pageFailed(data.mid(int(qstrlen(kLoadFailedReport))).left(300));
        return;
    }
    if (data.contains("slide")) {
        // Unreadable JSON gives an empty object and a missing key gives 0, so such a report
        // arrives as page 0, step 0, count 0.
        const QJsonObject report = QJsonDocument::fromJson(data.toUtf8()).object();
        onPageChnaged(report.value("slide").toInt(), report.value("step").toInt(),
                      report.value("lastSlideIndex").toInt());
        return;
    }
    if (data != "zuvaPrepared") return;
    qDebug() << m_pptUrl << (m_isWhite ? "true" : "false");
    pageBecameReady();
    runWithText("zuvaCanvasInit", m_userId);
    run("zuvaCursor(1);");
    // m_isPpt starts out true, so for another kind of document it has to be set to false before
    // this report comes. For a ppt, a teacher's page gets zuvaNavi(1) and zuvaPaging(1), any other
    // gets zuvaFilp(0) and zuvaPaging(1).
    if (m_isPpt || m_isWhite) {
        if (!m_isTeacher) run("zuvaFilp(0);");
        if (m_isPpt && m_isTeacher) run("zuvaNavi(1);");
        if (m_isPpt) run("zuvaPaging(1);");
    }
    emit pptLoaded();
    updateMode();
}

void ZvDocObject::onPageChnaged(int page, int step, int count) {
    run(QString("zuvaPageCount(%1);").arg(count));
    m_currentPage = page;
    m_currentStep = step;
    m_pageCount = count;
    emit pageShown(page, count);
    if (m_isPpt) {
        run(QString("zuvaPage(%1);").arg(page));
        afterReapplyDelay();
    }
    // The position is already stored and pageShown has gone out; only pageChanged, and with it the
    // page record, is withheld here.
    if (!m_pageReady && !m_isCanJump) return;
    // Only the first change is held. With the default 1000 ms, a report of page 1 at 0 ms and one
    // of page 2 at 400 ms restart the hold and give a single pageChanged for page 2 at 1400 ms. A
    // report after that passes straight through.
    if (!m_delayTimer.isActive() && !m_firstChangePending) {
        emit pageChanged(page, step, count);
        return;
    }
    m_delayTimer.start();
    m_firstChangePending = false;
}

void ZvDocObject::onDelayTimeout() {
    // Sends the latest reported position, not the one that started the hold. Page 0, which an
    // unreadable report leaves behind, is not sent.
    if (m_currentPage > 0) emit pageChanged(m_currentPage, m_currentStep, m_pageCount);
}

void ZvDocObject::sendPageRecord(int page, int step, int count) {
    DocumentViewModel* model = DocumentViewModel::instance();
    // The addresses and the title are looked up at the moment of sending. The thumbnails travel as
    // one text: a.png and b.png become "a.png|b.png".
    m_outlets.sendPageInfo({{"docId", m_docId},
                            {"h5Url", model->h5Url(m_docId)},
                            {"thumbUrls", model->thumbUrls(m_docId).join('|')},
                            {"title", model->title(m_docId)},
                            {"page", page},
                            {"step", step},
                            {"count", count}});
}

void ZvDocObject::zuvaLoadFinished() {
    qDebug() << "ddd";
    // Without permission to draw, this report does not make the page ready; another load report
    // has to. loadFinished goes out in both cases.
    if (m_isCanPen) {
        pageBecameReady();
        if (!m_isWhite) run("zuvaPage(1);");
        afterReapplyDelay();
    }
    emit loadFinished();
}

void ZvDocObject::urlLoadFinished() {
    // A spreadsheet is announced as page 1 of 1, past the hold. The test looks at the whole
    // address, so "xlsx" matches too.
    if (m_pptUrl.contains("xls")) emit pageChanged(1, 0, 1);
}

void ZvDocObject::onPptLoaded() {
    pageBecameReady();
    afterReapplyDelay();
    if (m_pendingJump.page != -1) QTimer::singleShot(m_timings.delayedJumpMs, this, &ZvDocObject::onDelayJump);
}

// updateMode reads the stored tool when the timer fires, so a tool picked during the delay is the
// one applied.
void ZvDocObject::afterReapplyDelay() { QTimer::singleShot(m_timings.reapplyMs, this, &ZvDocObject::updateMode); }

// --- drawing steps ---

void ZvDocObject::pptPaint(QString data) { emit penActionChanged(data); }

void ZvDocObject::onPainterInfo(const QString& id, const QString& data) {
    qDebug() << "painter info for" << id << "on" << m_docId;
    // The painter instance is shared, so steps for other documents arrive here too. The test for
    // an empty id keeps an object that has no id yet from accepting steps without one.
    if (id.isEmpty() || id != m_docId) return;
    if (m_pageReady) {
        runWithText("zuvaAction", data);
        return;
    }
    // The page is not loaded yet (the whiteboard's loads at its first show): its steps wait for it.
    if (m_heldSteps.size() >= kMaxHeldSteps) {
        // The earliest steps are the ones kept, so the replay has no gap in its middle: steps 1 to
        // 20000 are run, the 20001st is not.
        qWarning() << "drawing steps for" << m_docId << "beyond" << kMaxHeldSteps << "before the page loaded: dropped";
        return;
    }
    m_heldSteps << data;
}

void ZvDocObject::pageBecameReady() {
    m_pageReady = true;
    // The list is emptied before the replay. Several reports can lead here for one page, and a
    // later one must not draw the same steps again.
    const QStringList held = std::exchange(m_heldSteps, {});
    for (const QString& step : held) runWithText("zuvaAction", step);
}

// Unlike steps that come through onPainterInfo, these two go to the page at once and are not held
// while it loads.
void ZvDocObject::setPptAction(QString action) { runWithText("zuvaAction", action); }
void ZvDocObject::setPptLiveAction(QString action) { runWithText("zuvaActionLive", action); }

// --- jumps ---

void ZvDocObject::jumpPpt(int page, int step) {
    qDebug() << "jump" << (m_pageReady ? "true" : "false") << page << step;
    if (!m_pageReady) {
        // Only the latest request is kept; an earlier one is overwritten. "loadingEnd" or
        // onPptLoaded then schedules the jump.
        m_pendingJump = {page, step};
        return;
    }
    m_firstChangePending = false;
    // A held page change is dropped, because the jump replaces the position it would have
    // announced. Changes after the jump pass without a hold.
    m_delayTimer.stop();
    m_pendingJump = {-1, -1};
    m_jumpOrigin = {m_currentPage, m_currentStep};
    m_jumpTarget = {page, step};
    // The message carries the step before the page: jumpPpt(5, 2) posts 'JUMP_ANIM:2:5'.
    run(QString("window.postMessage('JUMP_ANIM:%1:%2','*');").arg(step).arg(page));
}

void ZvDocObject::onJumpPpt(int page) { run(QString("window.postMessage('JUMP_ANIM:%1:%2','*');").arg(0).arg(page)); }

void ZvDocObject::onDelayJump() { jumpPpt(m_pendingJump.page, m_pendingJump.step); }

void ZvDocObject::onViewModelChanged(const QString& id) {
    // Each ZvDocObject hears docChanged for all documents and reacts only to its own id.
    if (id != m_docId) return;
    int page = -1;
    int step = -1;
    if (DocumentViewModel::instance()->getPageInfo(id, page, step)) jumpPpt(page, step);
}

bool ZvDocObject::canEmit(int page, int step) {
    const Position target = m_jumpTarget;
    const Position origin = m_jumpOrigin;
    if (page == target.page && step == target.step) {
        m_jumpTarget = {-1, -1};
        return false;
    }
    if (target.page == -1) return true;
    if (origin.page < target.page) {
        if (page == target.page && step <= target.step) return false;
    } else if (origin.page > target.page) {
        if (page > target.page || (page == target.page && step >= target.step)) return false;
    } else if (page == target.page) {
        if (origin.step == target.step) return true;
        const int low = qMin(origin.step, target.step);
        const int high = qMax(origin.step, target.step);
        if (step >= low && step <= high) return false;
    }
    m_jumpTarget = {-1, -1};
    return true;
}

// --- tools ---

void ZvDocObject::setNormalMode() {
    // Like the other tool setters, this stores the choice first and runs scripts only while
    // toolsLive() holds. A tool picked too early is thus not lost: updateMode calls the same
    // setter again with the stored values.
    m_toolMode = 0;
    if (toolsLive()) run("zuvaEdit();");
}

void ZvDocObject::setPenInfo(int mode, int width, QColor color) {
    m_toolMode = 2;
    m_penWidth = width;
    m_penColor = color;
    m_penMode = mode;
    qDebug() << "pen" << mode << width << color;
    if (!toolsLive()) return;
    // The pointer takes neither width nor colour, so the method ends here; both stay stored.
    if (mode == 3) {
        run("zuvaPointer();");
        return;
    }
    // The pen is chosen before its width and colour are sent: setPenInfo(1, 4, red) runs
    // zuvaPen(), zuvaLineWidth(4) and zuvaColor("#ff0000"). A mode other than 1, 2 or 3 sends only
    // the last two.
    if (mode == 2) run("FluorescentPen();");
    if (mode == 1) run("zuvaPen();");
    qDebug() << "pen width:" << width;
    run(QString("zuvaLineWidth(%1);").arg(width));
    runWithText("zuvaColor", colorName(color));
}

void ZvDocObject::setPenEraserMode(int width) {
    m_toolMode = 3;
    m_eraserWidth = width;
    if (!toolsLive()) return;
    run("zuvaEraser();");
    run(QString("zuvaLineWidth(%1);").arg(width));
}

void ZvDocObject::penDeleteMode() {
    m_toolMode = 4;
    if (toolsLive()) run("zuvaWipe();");
}

void ZvDocObject::setTextFont(int fontSize, QColor color) {
    m_toolMode = 5;
    m_textColor = color;
    // QFont accepts only pixel sizes above 0; with 0 or less the size set before stays.
    if (fontSize > 0) m_textFont.setPixelSize(fontSize);
    if (!toolsLive()) return;
    run(QString("zuvaAddfont(%1, %2);").arg(m_textFont.pixelSize()).arg(scriptString(m_textFont.family())));
    run(QString("zuvaFontBold(%1);").arg(m_textFont.weight() > 57 ? 1 : 0));
    run(QString("zuvaFontUnderline(%1);").arg(m_textFont.underline() ? 1 : 0));
    // An oblique style counts as italic too.
    run(QString("zuvaFontItalic(%1);").arg(m_textFont.style() != QFont::StyleNormal ? 1 : 0));
    runWithText("zuvaColor", colorName(color));
}

void ZvDocObject::setShape(int type, int width, QColor color) {
    m_toolMode = 6;
    m_shapeType = type;
    m_shapeWidth = width;
    m_shapeColor = color;
    if (!toolsLive()) return;
    // A type other than 0, 1 or 2 picks no shape; only the width and colour are sent.
    if (type == 0) run("zuvaLine();");
    if (type == 1) run("zuvaRect();");
    if (type == 2) run("zuvaCircle();");
    run(QString("zuvaLineWidth(%1);").arg(width));
    runWithText("zuvaColor", colorName(color));
}

// Each setter is called with the values it stored itself, so a repeated call leaves the state as
// it was and only sends the scripts again. A new tool needs its own number here, or it is not
// applied again after a load or page change.
void ZvDocObject::updateMode() {
    switch (m_toolMode) {
        case 0:
            setNormalMode();
            break;
        case 1:
        case 2:
            setPenInfo(m_penMode, m_penWidth, m_penColor);
            break;
        case 3:
            setPenEraserMode(m_eraserWidth);
            break;
        case 4:
            penDeleteMode();
            break;
        case 5:
            setTextFont(m_textFont.pixelSize(), m_textColor);
            break;
        case 6:
            setShape(m_shapeType, m_shapeWidth, m_shapeColor);
            break;
        default:
            break;
    }
}

void ZvDocObject::setPenRevoke() {
    // Undo is a single action, not a stored tool: asked for while the tools are not live, it is
    // not made up for later.
    if (!toolsLive()) return;
    qDebug() << "back";
    run("zuvaBack();");
}

// Not tied to toolsLive(), so the script is sent even while drawing is switched off.
void ZvDocObject::clearPen() { run("zuvaClear();"); }

// --- the whiteboard's file ---

bool ZvDocObject::insideCourseFolder(const QString& path) {
    const QString folder = PathSettings().courseDir(true);
    if (folder.isEmpty() || path.isEmpty()) return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(path);
    // The parent is resolved rather than the file, because canonicalFilePath() is empty for a file
    // that does not exist yet. The parent folder itself must exist. Resolving also removes ".."
    // and links from the path before the comparison.
    const QString canonicalParent = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalParent.isEmpty() || file.fileName().isEmpty()) return false;
    // A link in the folder's place would lead the write elsewhere.
    if (file.isSymLink()) return false;
    // The added '/' keeps out folders that merely begin with the same name: with /data/course as
    // the folder, /data/course2/a.txt does not match "/data/course/".
    return canonicalParent == canonicalFolder || canonicalParent.startsWith(canonicalFolder + '/');
}

void ZvDocObject::saveWhite(const QString& path) {
    qDebug() << "save white" << path;
    if (!insideCourseFolder(path)) {
        qWarning() << "whiteboard save refused: not inside the course folder:" << path;
        // A refused request also cancels an earlier open one, so a late answer of the page is not
        // written to the earlier path.
        m_whiteSavePath.clear();
        return;
    }
    // Stored before the script runs, because pptSave drops the data while the path is empty.
    m_whiteSavePath = path;
    run("zuvaSave();");
}

void ZvDocObject::pptSave(QString data) {
    qDebug() << "save white file:" << m_whiteSavePath;
    if (m_whiteSavePath.isEmpty()) {
        qWarning() << "whiteboard save dropped: no save was asked for";
        return;
    }
    // One write per request: a second answer of the page is not written.
    const QString path = m_whiteSavePath;
    // Cleared before the checks and the write, so a failed save also ends the request and
    // saveWhite has to be called again.
    m_whiteSavePath.clear();
    // Checked a second time because the folder may have changed between the request and the page's
    // answer, for example by a link now standing in the file's place.
    if (!insideCourseFolder(path)) {
        qWarning() << "whiteboard save refused: not inside the course folder:" << path;
        return;
    }
    QFile file(path);
    // Truncate empties an existing file as soon as it opens, so a write that fails afterwards does
    // not leave the old content in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning() << "whiteboard save failed:" << path << file.errorString();
        return;
    }
    const QByteArray bytes = data.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // write() may only have filled the buffer. An error while flushing shows up after close(), so
    // both results are needed.
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning() << "whiteboard save failed:" << path << file.errorString();
        return;
    }
    // Emitted after the file is closed, so a listener finds the whole content on disk.
    emit savePptFinsihed(path);
}

// --- relays and page requests ---

void ZvDocObject::payChanged(QString data) { emit sigPayChanged(data); }

void ZvDocObject::callChanged(int id, QString data) {
    qDebug() << "000000";
    // This is the overload with the id; listeners of the one-argument signal from payChanged do
    // not receive it.
    emit sigPayChanged(id, data);
}

void ZvDocObject::pptPaintLive(QString data) { emit penActionLiveChanged(data); }
void ZvDocObject::zuvaActionLive(QString data) { emit actionLive(data); }
void ZvDocObject::clickerSend(QString data) { emit zuvaClickerSend(data); }
void ZvDocObject::clickerAction(QString data) { emit zuvaClickerAction(data); }

void ZvDocObject::zuvaOpenFile(QString data) {
    const QJsonObject request = QJsonDocument::fromJson(data.toUtf8()).object();
    const QString name = request.value("name").toString();
    const QString url = request.value("url").toString();
    const QString mime = request.value("mime").toString().toLower();
    qDebug() << data << name << url << mime;
    // The type was lower-cased, so "PDF" counts as "pdf". The comparison is exact: "docx", an
    // empty type or unreadable JSON emits nothing.
    if (mime == "doc" || mime == "xls" || mime == "ppt" || mime == "pdf")
        emit zuvaOpenFileSend(name, url);
    else if (mime == "img")
        emit zuvaOpenPictureSend(name, url);
}

void ZvDocObject::zuvaChatBan(int type) { emit zuvaChatBanSend(type); }

void ZvDocObject::zuvaChatAction(QString data) {
    qDebug() << data;
    emit zuvaChatActionSend(data);
}

void ZvDocObject::zuvaOpenVideo() { emit openVideo(); }
// The count comes from the last page report and is 0 before the first one.
void ZvDocObject::pptSkip() { emit openPptSkip(m_pageCount); }
void ZvDocObject::pptSnapUploaded() { emit saveSnapFinished(); }
void ZvDocObject::saveSanp() { run("zuvaSaveSnap();"); }
void ZvDocObject::pptActivate() { emit webActivate(); }
void ZvDocObject::zuvaLoadSnap() { run("zuvaLoadSnap();"); }

void ZvDocObject::setWebObject(QObject* web) {
    m_webPage = web;
    qDebug() << "set web";
}

// The text is run as script just as it stands. Plain data belongs in runWithText, which quotes it,
// as addPic and loadWhite do.
void ZvDocObject::runJs(QString js) { run(js); }
void ZvDocObject::addPic(QString url) { runWithText("zuvaAddImg", url); }
void ZvDocObject::loadWhite(QString url) { runWithText("zuvaLoadByUrl", url); }
