/*
 * Turns the JSON answer of an upgrade query into a plain record and stores it as an INI group.
 * Each field is checked by itself, so a malformed answer still gives a record, with the bad fields
 * empty, 0 or false.
 */
#include "wapper/updateinfov2.h"

#include <QJsonValue>
#include <QSettings>

namespace {

QVariantMap mapOf(const QJsonValue& value) {
    return value.isObject() ? value.toObject().toVariantMap() : QVariantMap();
}

// A JSON number, or a text of decimal digits; 0 for anything else.
quint64 sizeOf(const QJsonValue& value) {
    if (value.isDouble()) {
        // A number beyond the 64-bit range is no size either.
        const double number = value.toDouble();
        // The bound is 2^64, because converting a double that large to quint64 is undefined. A
        // fraction is cut off: 1024.7 gives 1024, and -5 gives 0.
        return number > 0 && number < 18446744073709551616.0 ? quint64(number) : 0;
    }
    bool ok = false;
    // Null, true or an object reads as an empty text here, which fails to parse like "12MB" does
    // and ends as 0.
    const quint64 parsed = value.toString().toULongLong(&ok);
    return ok ? parsed : 0;
}

}  // namespace

UpdateInfoV2 UpdateInfoV2::fromData(const QJsonObject& data) {
    UpdateInfoV2 info;
    info.description = data.value("desc").toString();
    info.verNo = data.value("ver_no").toString();
    info.addFiles = mapOf(data.value("add"));
    info.delFiles = mapOf(data.value("del"));
    // Only a JSON true forces the upgrade; 1 or "true" leaves it optional.
    info.force = data.value("upgrade").isBool() && data.value("upgrade").toBool();
    info.size = sizeOf(data.value("size"));
    info.url = data.value("url").toString();
    info.sha256 = data.value("sha256").toString().toLower();
    return info;
}

// A version number or description alone does not count as a change.
bool UpdateInfoV2::namesChanges() const { return !addFiles.isEmpty() || !delFiles.isEmpty() || !url.isEmpty(); }

void UpdateInfoV2::writeTo(const QString& path) const {
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup("version2");
    file.setValue("addfiles", addFiles);
    file.setValue("delfiles", delFiles);
    file.setValue("description", description);
    file.setValue("ver_no", verNo);
    file.setValue("url", url);
    file.setValue("force", force);
    file.setValue("size", size);
    file.setValue("sha256", sha256);
    file.endGroup();
    file.sync();
}
