/*
 * Builds the web addresses that the homework pages open. Each function picks a nav value and,
 * where needed, a task id, and userPage() joins them as an encoded query to the user page of the
 * configured web site.
 */
#include "roomlist/homeworklinks.h"

#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

#include "common/serverconfig.h"

namespace {

const char kUserPage[] = "/user.php";

QString userPage(const QList<QPair<QString, QString>>& items) {
    QUrl url(ServerConfig().webSitePage(kUserPage));
    QUrlQuery query;
    for (const auto& item : items) {
        // "+" would read as a blank on the site; "&", "#" and "=" are escaped by the query itself.
        QString value = item.second;
        // The query keeps %2B as it is, so an id "a+b" goes out as "a%2Bb" and reads back with its
        // plus sign.
        value.replace(QLatin1Char('+'), QLatin1String("%2B"));
        query.addQueryItem(item.first, value);
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace

namespace HomeworkLinks {

QString questionBank(bool teacher) {
    return userPage({{"nav", teacher ? QStringLiteral("teacher-tiku") : QStringLiteral("student-tiku")}});
}

QString teacherMarking(const QString& taskId) { return userPage({{"nav", "teacher-jiexi"}, {"task_id", taskId}}); }

QString studentAnswer(const QString& taskId) { return userPage({{"nav", "student-answerwork"}, {"task_id", taskId}}); }

QString studentSolution(const QString& taskId) {
    // This page gets the same id under two keys, task_id and task.
    return userPage({{"nav", "student-jiexi"}, {"task_id", taskId}, {"task", taskId}});
}

}  // namespace HomeworkLinks
