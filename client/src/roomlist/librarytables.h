#pragma once

#include <QCoreApplication>
#include <QString>

#include "Sdk/v3/entity/api/conversionstatus.h"

// The library's grade, subject and conversion-state tables. Grades and subjects are listed in the
// order of the upload and edit dialogs' combo boxes (index 0 first); the filter boxes of the library
// page put a title item before them. Source texts are translated in the context of their window.
namespace LibraryTables {

struct Entry {
    int id;
    const char* source;
    const char* shown;  // the catalogue's text; the edit dialog's fixed items
};

constexpr Entry kGrades[] = {
    {39, QT_TRANSLATE_NOOP("LibraryTables", "Fourth Grade"), "小四"},
    {40, QT_TRANSLATE_NOOP("LibraryTables", "Fifth Grade"), "小五"},
    {41, QT_TRANSLATE_NOOP("LibraryTables", "Sixth Grade"), "小六"},
    {29, QT_TRANSLATE_NOOP("LibraryTables", "Junior One"), "初一"},
    {30, QT_TRANSLATE_NOOP("LibraryTables", "Junior Two"), "初二"},
    {31, QT_TRANSLATE_NOOP("LibraryTables", "Junior Three"), "初三"},
    {22, QT_TRANSLATE_NOOP("LibraryTables", "Senior One"), "高一"},
    {23, QT_TRANSLATE_NOOP("LibraryTables", "Senior Two"), "高二"},
    {24, QT_TRANSLATE_NOOP("LibraryTables", "Senior Three"), "高三"},
};
constexpr int kGradeCount = int(sizeof kGrades / sizeof kGrades[0]);

constexpr Entry kSubjects[] = {
    {31, QT_TRANSLATE_NOOP("LibraryTables", "Chinese"), "语文"},
    {30, QT_TRANSLATE_NOOP("LibraryTables", "Math"), "数学"},
    {32, QT_TRANSLATE_NOOP("LibraryTables", "English"), "英语"},
    {11, QT_TRANSLATE_NOOP("LibraryTables", "LiberalArt"), "文综"},
    {12, QT_TRANSLATE_NOOP("LibraryTables", "Science"), "理综"},
    {35, QT_TRANSLATE_NOOP("LibraryTables", "Arts"), "艺术"},
};
constexpr int kSubjectCount = int(sizeof kSubjects / sizeof kSubjects[0]);

// "change_status".
constexpr Entry kStates[] = {
    {zuva::conversion::kNotConverted, QT_TRANSLATE_NOOP("LibraryTables", "No Convert"), "未转换"},
    {zuva::conversion::kDynamicConversion, QT_TRANSLATE_NOOP("LibraryTables", "Dynamics Convert"), "动态转换"},
    {zuva::conversion::kStaticConversion, QT_TRANSLATE_NOOP("LibraryTables", "Static Convert"), "静态转换"},
    {zuva::conversion::kQueued, QT_TRANSLATE_NOOP("LibraryTables", "Queuing"), "排队中"},
    {zuva::conversion::kConverting, QT_TRANSLATE_NOOP("LibraryTables", "Converting"), "转换中"},
    {zuva::conversion::kConverted, QT_TRANSLATE_NOOP("LibraryTables", "Converted"), "已转换"},
    {zuva::conversion::kConversionFailed, QT_TRANSLATE_NOOP("LibraryTables", "Convert Fail"), "转换失败"},
};
constexpr int kStateCount = int(sizeof kStates / sizeof kStates[0]);

// The id at a combo index of the upload and edit dialogs; 0 outside the table (-1: nothing chosen).
inline int gradeIdAt(int index) { return index >= 0 && index < kGradeCount ? kGrades[index].id : 0; }
inline int subjectIdAt(int index) { return index >= 0 && index < kSubjectCount ? kSubjects[index].id : 0; }

// The source text of an id; null when the table has no such id.
inline const char* sourceOf(const Entry* table, int count, int id) {
    for (int i = 0; i < count; ++i)
        if (table[i].id == id) return table[i].source;
    return nullptr;
}

}  // namespace LibraryTables
