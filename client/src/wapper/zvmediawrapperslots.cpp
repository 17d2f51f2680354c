#include "wapper/zvmediawrapperslots.h"

#include "wapper/streamprofile.h"

namespace {

bool isTeacherRole(int role) {
    return role == MediaStreamSlots::kRoleTeacher || role == MediaStreamSlots::kRoleTeacherAlt;
}

}  // namespace

MediaStreamSlots::Announcement MediaStreamSlots::announce(const QString& id, int role, int contentType, Login login) {
    Announcement result;
    if (id.isEmpty()) return result;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (login == Login::Teacher) {
        if (id == m_ids[TeacherFace] || id == m_ids[TeacherMain]) {
            result.pcmCapture = id == m_ids[TeacherMain];
            return result;
        }
        // The teacher's room holds one student: the role is not looked at.
        if (contentType == StreamProfile::kContentFaceCamera) result.slot = StudentFace;
        if (contentType == StreamProfile::kContentMainCamera) result.slot = StudentMain;
    } else {
        const bool classTeacherFace = role == kRoleClassTeacher && contentType == StreamProfile::kContentFaceCamera;
        if (classTeacherFace) m_ids[ClassteaFace] = id;
        if (id == m_ids[StudentFace] || id == m_ids[StudentMain]) return result;
        if (classTeacherFace) result.slot = ClassteaFace;
        if (isTeacherRole(role) && contentType == StreamProfile::kContentFaceCamera) {
            result.slot = TeacherFace;
        } else if (isTeacherRole(role) && contentType == StreamProfile::kContentMainCamera) {
            result.slot = TeacherMain;
        } else if (contentType == StreamProfile::kContentExtraVideo) {
            result.slot = Video;
        }
    }
    if (result.slot != NoSlot) m_ids[result.slot] = id;
    result.play = true;
    return result;
}

MediaStreamSlots::Slot MediaStreamSlots::firstMatch(const QString& id, std::initializer_list<Slot> order) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Slot slot : order) {
        if (!m_ids[slot].isEmpty() && m_ids[slot] == id) return slot;
    }
    return NoSlot;
}

MediaStreamSlots::Slot MediaStreamSlots::deliverySlot(const QString& id, Login login) const {
    if (login == Login::Student)
        return firstMatch(id, {TeacherFace, TeacherMain, StudentFace, StudentMain, Video, ClassteaFace});
    return firstMatch(id, {TeacherFace, TeacherMain, StudentFace, StudentMain, ClassteaFace});
}

MediaStreamSlots::Slot MediaStreamSlots::destroyedSlot(const QString& id) const {
    return firstMatch(id, {TeacherFace, TeacherMain, StudentFace, StudentMain, Video, ClassteaFace});
}

QString MediaStreamSlots::id(Slot slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot < SlotCount ? m_ids[slot] : QString();
}

void MediaStreamSlots::set(Slot slot, const QString& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot < SlotCount) m_ids[slot] = id;
}

void MediaStreamSlots::clear(Slot slot, const QString& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot < SlotCount && m_ids[slot] == id) m_ids[slot].clear();
}
