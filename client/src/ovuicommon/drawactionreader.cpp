/*
 * Turns a received map into a checked Step, or into nothing with a reason. read() takes the kind
 * from kindOf, works out the two scale factors, then runs the case of that kind, where small
 * helpers check a value, write it through an out pointer and return false when it fails. The
 * number, width and point helpers write the reason themselves; textOf does not, so read() adds it.
 * A Step filled only in part never leaves read().
 */
#include "ovuicommon/drawactionreader.h"

#include <cmath>

namespace DrawActionReader {

namespace {

// Text such as "5" and booleans do not count as numbers here, though QVariant could convert them.
bool isNumber(const QVariant& value) {
    switch (static_cast<QMetaType::Type>(value.type())) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// A finite number, else nothing.
std::optional<double> numberOf(const QVariant& value) {
    if (!isNumber(value)) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// The factor from the sender's extent to ours; 1 when the sender gave none that makes sense.
double scaleOf(double own, const QVariant& sender) {
    const std::optional<double> extent = numberOf(sender);
    if (!extent || *extent <= 0) return 1.0;
    // An own width of 800 and a sender width of 400 give 2, so a sent x of 100 lands at 200.
    return own / *extent;
}

// Optional text: a missing key reads as empty text; a colour or font value (a map made in this
// process) as its text form; anything else fails.
bool textOf(const QVariantMap& map, const QString& key, QString* out) {
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull()) return true;
    const int type = value.userType();
    if (type != QMetaType::QString && type != QMetaType::QColor && type != QMetaType::QFont) return false;
    *out = value.toString();
    return true;
}

// Fractions are cut off after the range check: 2.7 becomes 2, while 100.5 is refused although it
// would cut to 100.
bool widthOf(const QVariant& value, int* out, QString* error) {
    const std::optional<double> width = numberOf(value);
    if (!width || *width < 0 || *width > kMaxPenWidth) {
        *error = QString("pen width %1 is not a number from 0 to %2").arg(value.toString()).arg(kMaxPenWidth);
        return false;
    }
    *out = static_cast<int>(*width);
    return true;
}

// Appends the scaled points in order; a bad point fails the whole list, and the points already in
// `out` go with the Step that read() drops.
bool pointsOf(const QVariant& data, double sx, double sy, QVector<QPointF>* out, QString* error) {
    if (data.type() != QVariant::List) {
        *error = "\"data\" is not a list";
        return false;
    }
    const QVariantList list = data.toList();
    if (list.isEmpty()) {
        *error = "\"data\" holds no point";
        return false;
    }
    if (list.size() > kMaxStrokePoints) {
        *error = QString("%1 points, more than %2").arg(list.size()).arg(kMaxStrokePoints);
        return false;
    }
    out->reserve(list.size());
    for (const QVariant& entry : list) {
        // An entry that is no map turns into an empty one, so its "x" is missing and the point
        // fails below.
        const QVariantMap point = entry.toMap();
        const std::optional<double> x = numberOf(point.value("x"));
        const std::optional<double> y = numberOf(point.value("y"));
        if (!x || !y) {
            *error = "a point without finite numbers";
            return false;
        }
        out->append(QPointF(*x * sx, *y * sy));
    }
    return true;
}

// Values land in `out` in the order of `keys`; read() picks them by index, so both orders must
// change together.
bool numbersOf(const QVariantMap& action, std::initializer_list<const char*> keys, QVector<double>* out,
               QString* error) {
    for (const char* key : keys) {
        const std::optional<double> number = numberOf(action.value(key));
        if (!number) {
            *error = QString("\"%1\" is not a finite number").arg(key);
            return false;
        }
        out->append(*number);
    }
    return true;
}

}  // namespace

int kindOf(const QVariant& type) {
    bool ok = false;
    int kind = -1;
    if (isNumber(type)) {
        const double number = type.toDouble();
        // 2.5 fails the floor test and gives -1. The range is tested before the cast, since
        // casting a double outside the range of int is undefined.
        if (number == std::floor(number) && number >= Pen && number <= Ellipse) kind = static_cast<int>(number);
        ok = kind >= 0;
    } else if (type.type() == QVariant::String) {
        // Text that is no whole number clears `ok`; "7" parses, but the range test in the return
        // turns it into -1.
        kind = type.toString().toInt(&ok);
    }
    return ok && kind >= Pen && kind <= Ellipse ? kind : -1;
}

std::optional<Step> read(const QVariantMap& action, const QSizeF& ownSize, QString* error) {
    Step step;
    step.kind = kindOf(action.value("type"));
    step.itemId = action.value("itemid").toString();
    const double sx = scaleOf(ownSize.width(), action.value("width"));
    const double sy = scaleOf(ownSize.height(), action.value("height"));
    QVector<double> numbers;
    bool ok = false;
    switch (step.kind) {
        case Pen: {
            const QVariantMap typedata = action.value("typedata").toMap();
            if (!textOf(typedata, "color", &step.color)) {
                *error = "\"typedata\" colour is not text";
                break;
            }
            // The && stops at the first failure, so `error` keeps the reason of the check that
            // failed.
            ok = widthOf(typedata.value("width"), &step.penWidth, error) &&
                 pointsOf(action.value("data"), sx, sy, &step.points, error);
            break;
        }
        case Eraser:
            ok = pointsOf(action.value("data"), sx, sy, &step.points, error);
            // pointsOf refuses an empty list, so this only shrinks: the press point stays and
            // drawAction can take first().
            if (ok) step.points.resize(1);
            break;
        case Clear:
            ok = true;
            break;
        case Text:
            ok = numbersOf(action, {"x", "y"}, &numbers, error);
            if (!ok) break;
            step.pos = QPointF(numbers[0], numbers[1]);
            ok = textOf(action, "text", &step.text) && textOf(action, "color", &step.color) &&
                 textOf(action, "font", &step.font);
            if (!ok) {
                *error = "\"text\", \"color\" or \"font\" is not text";
            } else if (step.text.size() > kMaxTextLength) {
                *error = QString("a text of %1 characters, more than %2").arg(step.text.size()).arg(kMaxTextLength);
                ok = false;
            }
            break;
        case Line:
            ok = numbersOf(action, {"x1", "y1", "x2", "y2"}, &numbers, error) &&
                 widthOf(action.value("penw"), &step.penWidth, error);
            if (!ok) break;
            step.line = QLineF(numbers[0] * sx, numbers[1] * sy, numbers[2] * sx, numbers[3] * sy);
            ok = textOf(action, "color", &step.color);
            if (!ok) *error = "\"color\" is not text";
            break;
        case Ellipse:
            ok = numbersOf(action, {"left", "top", "width", "height"}, &numbers, error) &&
                 widthOf(action.value("penw"), &step.penWidth, error);
            if (!ok) break;
            // For this kind "width" and "height" are the ellipse's own size, not the sender's
            // scene size, so sx and sy mean nothing here and are not used.
            step.rect = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
            ok = textOf(action, "color", &step.color);
            if (!ok) *error = "\"color\" is not text";
            break;
        default:
            *error = QString("unknown type %1").arg(action.value("type").toString());
            break;
    }
    if (!ok) return std::nullopt;
    return step;
}

}  // namespace DrawActionReader
