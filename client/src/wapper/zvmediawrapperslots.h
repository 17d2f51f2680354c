#pragma once

#include <QString>
#include <array>
#include <mutex>

// The six named stream slots of the media bridge and the rules that sort a stream into them. Ids
// are written on the GUI thread (publish, stop) and on the SDK's threads (a stream announced), so
// every access takes the table's lock. A slot keeps its id after its stream has ended; only the
// stop of an own publish empties it.
class MediaStreamSlots {
public:
    enum Slot {
        TeacherFace,
        TeacherMain,
        StudentFace,
        StudentMain,
        ClassteaFace,
        Video,
        SlotCount,
        NoSlot = SlotCount
    };

    // Who is logged in, as the sorting rules ask it.
    enum class Login { Teacher, Student, Other };

    // Publisher roles of announced streams (content types: StreamProfile's).
    static constexpr int kRoleTeacher = 1;
    static constexpr int kRoleTeacherAlt = 11;
    static constexpr int kRoleClassTeacher = 3;

    // What to do with an announced stream.
    struct Announcement {
        // The slot it was put in; NoSlot for the own stream.
        Slot slot = NoSlot;
        // False for the user's own stream.
        bool play = false;
        // The teacher's own main stream: external PCM goes into it.
        bool pcmCapture = false;
    };

    // Sorts an announced stream into its slot (storing the id there) and says whether to play it.
    Announcement announce(const QString& id, int role, int contentType, Login login);

    // The slot whose stream a result or a frame of `id` belongs to, first match in the order teacher
    // face, teacher main, student face, student main, video (student log-in only), class teacher.
    Slot deliverySlot(const QString& id, Login login) const;
    // The slot whose stream ended, in the order teacher face, teacher main, student face, student
    // main, video, class teacher.
    Slot destroyedSlot(const QString& id) const;

    QString id(Slot slot) const;
    void set(Slot slot, const QString& id);
    // Empties `slot` when it still holds `id`.
    void clear(Slot slot, const QString& id);

private:
    Slot firstMatch(const QString& id, std::initializer_list<Slot> order) const;

    mutable std::mutex m_mutex;
    std::array<QString, SlotCount> m_ids;
};
