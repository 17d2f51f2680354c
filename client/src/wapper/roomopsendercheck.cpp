/*
 * Decides whether a received operation is accepted, from its type, its envelope and the SDK's user
 * records. acceptCall matches the account and then applies the role rule. acceptSnapshot takes the
 * same path while the sender's record has a user id, and otherwise searches the members for the
 * envelope's account.
 */
#include "wapper/roomopsendercheck.h"

#include <QDebug>

#include "ovuicommon/drawactionreader.h"

namespace RoomOpSenderCheck {

namespace {

QString accountOf(const QVariantMap& envelope) { return envelope.value("sendUserAccount").toString(); }

bool roleAllows(qint64 type, const QVariantMap& envelope, int role) {
    if (!needsTeacher(type, envelope.value("data").toMap()) || isTeacherRole(role)) return true;
    qWarning() << "RPC" << type << "refused: only a teacher may send it, the sender's role is" << role;
    return false;
}

}  // namespace

bool isTeacherRole(int role) { return role == 1 || role == 11 || role == 3; }

bool needsTeacher(qint64 type, const QVariantMap& data) {
    switch (type) {
        case 101:
        case 103:
        case 105:
        case 106:
        case 108:
        case 109:
        case 110:
            return true;
        case 102:
            // Anyone may ask for the class time; only the answer needs a teacher.
            return data.value("type").toString() == "reply";
        case 104: {
            // Erasing and clearing act on everyone's drawing; strokes, lines, ellipses and texts do not.
            const int kind = DrawActionReader::kindOf(data.value("type"));
            return kind == DrawActionReader::Eraser || kind == DrawActionReader::Clear;
        }
        default:
            return false;
    }
}

bool acceptCall(qint64 type, const QVariantMap& envelope, const zuva::User& sender) {
    const QString account = accountOf(envelope);
    // The sender writes the envelope itself, so its account must equal the id on the SDK's record.
    // The role is likewise taken from that record, not from sendUserRole.
    if (account != QString::fromStdString(sender.userId())) {
        qWarning() << "RPC" << type << "refused: the envelope names" << account << "but"
                   << QString::fromStdString(sender.userId()) << "sent it";
        return false;
    }
    return roleAllows(type, envelope, sender.role());
}

bool acceptSnapshot(qint64 type, const QVariantMap& envelope, const zuva::User& sender,
                    const std::list<zuva::User>& members) {
    // Without a sender record nothing ties the account to the session, so the loop below demands a
    // teacher for every type, even those that needsTeacher leaves open.
    if (!sender.userId().empty()) return acceptCall(type, envelope, sender);
    const std::string account = accountOf(envelope).toStdString();
    for (const zuva::User& member : members) {
        if (member.userId() == account && isTeacherRole(member.role())) return true;
    }
    qWarning() << "snapshot of type" << type << "refused: its sender left and" << accountOf(envelope)
               << "is no teacher in the room";
    return false;
}

}  // namespace RoomOpSenderCheck
