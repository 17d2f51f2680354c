#include "room/ppt/documentmanagerprivate.h"

#include <QMutex>
#include <QMutexLocker>

#include "zvlog/logredactor.h"

namespace {

struct DocumentCredentials {
    QMutex mutex;
    QByteArray userToken;
    QByteArray loginId;
};

DocumentCredentials& documentCredentials() {
    static DocumentCredentials held;
    return held;
}

}  // namespace

QByteArray getUserToken() {
    QMutexLocker lock(&documentCredentials().mutex);
    return documentCredentials().userToken;
}

QByteArray getLoginId() {
    QMutexLocker lock(&documentCredentials().mutex);
    return documentCredentials().loginId;
}

void setUserToken(const QByteArray& token) {
    LogRedactor::addSecret(QString::fromUtf8(token));
    QMutexLocker lock(&documentCredentials().mutex);
    documentCredentials().userToken = token;
}

void setUserLoginId(const QByteArray& loginId) {
    QMutexLocker lock(&documentCredentials().mutex);
    documentCredentials().loginId = loginId;
}
