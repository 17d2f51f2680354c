#pragma once

#include <QString>
#include <QVariantMap>
#include <list>

#include "Sdk/v3/entity/user.h"

// Whether a received room operation may be taken from its sender: the SDK's record of the sender
// must carry the account the envelope names, and the operations only a teacher may send (lock, view
// switch, pages, shared video, flower, class-time reply, a drawing's eraser and clear) must come from a
// teacher role.
namespace RoomOpSenderCheck {

bool isTeacherRole(int role);
bool needsTeacher(qint64 type, const QVariantMap& data);
// A call: `sender` is the record the SDK delivered with it.
bool acceptCall(qint64 type, const QVariantMap& envelope, const zuva::User& sender);
// A snapshot: `sender` is the member found under the snapshot's session (empty user id when that
// member has left); then only a present member with a teacher role under the envelope's account counts.
bool acceptSnapshot(qint64 type, const QVariantMap& envelope, const zuva::User& sender,
                    const std::list<zuva::User>& members);

}  // namespace RoomOpSenderCheck
