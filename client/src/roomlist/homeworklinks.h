#pragma once

#include <QString>

// Pages of the school's web site that the homework page opens. A task id travels as one query
// value, whatever characters it holds.
namespace HomeworkLinks {

// The question bank: the teacher's or the student's.
QString questionBank(bool teacher);
// The teacher's marking page of a task.
QString teacherMarking(const QString& taskId);
// The student's answer page of a task not yet answered.
QString studentAnswer(const QString& taskId);
// The student's solution page of a task (the site reads the id under two names).
QString studentSolution(const QString& taskId);

}  // namespace HomeworkLinks
