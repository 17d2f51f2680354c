#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "wapper/apiwrapperprivate.h"

// The teaching-material library: the document and video lists with their searches, sorts and
// filters, the changes to the library, and the playback list of a finished lesson. A list's reply is
// emitted with listAsker() naming whoever asked for it.
class ApiCoursewareCalls : public ApiCallFamily {
    Q_OBJECT
public:
    ApiCoursewareCalls(ApiWrapperPrivate& core, ApiWrapper* facade) : ApiCallFamily(core, facade) {}

    void callVideoList(int count, QObject* asker);
    void callShowMoreVideoCourseware(int count, QObject* asker);
    void callSearchVideoCourseware(const QString& name, QObject* asker);
    void callWareVideoByteSort(int order, int count, QObject* asker);
    void callWareVideoAddtimeSort(int order, int count, QObject* asker);
    void callListCourseware(int count, QObject* asker);
    void callShowMoreCourseware(int count, QObject* asker);
    void callSearchCourseware(const QString& name, QObject* asker);
    void callWareByteSort(int order, int count, QObject* asker);
    void callWareAddtimeSort(int order, int count, QObject* asker);
    void callWareStatusAlter(int status, int count, QObject* asker);
    void callWareSubjectAlter(int tagId, int count, QObject* asker);
    void callWarePeroidAlter(int catId, int count, QObject* asker);
    QObject* listAsker() const { return m_listAsker; }
    void callAddVideoCourseware(const QString& name, const QString& url, int size);
    void callAddCourseware(const QString& name, const QString& url, int catId, int tagId, int size);
    void editCourseware(int wareId, int catId, int tagId, const QString& name);
    void callSaveDocUrl(const QString& docUrl, const QString& id, const QStringList& urls);
    void callRemoveVideoCourseware(const QString& ids);
    void callRemoveCourseware(const QString& url, const QString& ids);
    // The playback list of a finished lesson; listAsker() names `asker` while its answer is emitted.
    void callOssVideoList(const QString& octId, QObject* asker);

private:
    enum class ListKind { Videos, Documents };
    void sendListCall(ListKind kind, const QMap<QString, QString>& keys, const char* logFormat, QObject* asker);
    // Emits through `emitter` with listAsker() naming `asker` meanwhile.
    void emitForAsker(const QPointer<QObject>& asker, const std::function<void()>& emitter);

    QPointer<QObject> m_listAsker;
};
