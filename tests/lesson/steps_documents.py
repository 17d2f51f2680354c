"""The lesson's document steps: the teacher uploads a presentation the test made, opens it and turns
to page 2, then twice in a row to page 3 and back to 2, and the student's page follows; a student who leaves and comes back finds the page and
the lock as the teacher left them. Each is checked on the student's side: its page label and a grab
of its page compared with the teacher's.

The class chat is not checked after the return: the classroom's chat history lasts only as long as
its window, and the room hands a member who joins its page records and lock state, not its chat."""

import os
import sys

import atspi
import pictures
from lesson import STEP_S, back_to_cameras, classroom, student_locked, student_shows_camera_page, toggle_lock

DECK_TITLE = "分数三页"
# One colour a slide, so a grab tells the pages apart at a glance (and through any overlay).
SLIDES = ["One half", "Two thirds", "Three quarters"]
SLIDE_COLOURS = ["C0392B", "2E86C1", "27AE60"]
# Mean absolute difference per channel (of 255) between two grabs of the same page on both sides,
# at most; two different slides differ by far more.
SAME_PAGE = 12
OTHER_PAGE = 40


def make_deck(folder):
    """A 3-slide presentation written here, with the document services' own test fixtures."""
    fixtures_folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "localserver", "docs")
    if fixtures_folder not in sys.path:
        sys.path.append(fixtures_folder)
    import makefixtures as fixtures
    path = os.path.join(folder, DECK_TITLE + ".pptx")
    fixtures.package(path, fixtures.pptx_parts(SLIDES, SLIDE_COLOURS))
    return path


def page_text(page):
    """The page label under a document ("第 n / m 页")."""
    return f"第 {page} / {len(SLIDES)} 页"


def shows_page(client, page):
    return bool(atspi.find_all(classroom(client), role="label", name=page_text(page)))


def wait_for_page(client, page):
    atspi.wait_for(f"the {client.role}'s page label to read {page_text(page)!r}", lambda: shows_page(client, page),
                   STEP_S)


def page_picture(client):
    """The middle of the client's document page: the floating face video and the chat lie over its
    edges."""
    web = atspi.find(classroom(client), role="document web", timeout_s=STEP_S)
    x, y, w, h = atspi.extents(web.parent)
    return pictures.grab((x + w // 4, y + h * 3 // 10, w // 2, h * 2 // 5))


def student_matches_teacher(lesson, page, other_than=None):
    """Waits until the student shows `page` in its label and a picture of its page like the teacher's
    (and unlike `other_than`, a picture of another page)."""
    wait_for_page(lesson.teacher, page)
    wait_for_page(lesson.student, page)
    seen = {}

    def alike():
        teacher = page_picture(lesson.teacher)
        student = page_picture(lesson.student)
        seen["teacher"] = pictures.changes(student, teacher)
        if other_than is not None:
            seen["other page"] = pictures.changes(student, other_than)
            if seen["other page"] < OTHER_PAGE:
                return None
        return student if seen["teacher"] < SAME_PAGE and shows_page(lesson.student, page) else None

    try:
        return atspi.wait_for(f"the student's page {page} to look like the teacher's", alike, STEP_S)
    except atspi.Timeout as error:
        raise atspi.Timeout(f"{error}; differences from the student's picture: {seen}") from None


def answer_plain(teacher):
    """Answers the animated or plain question, if one is open, with the choice it comes with (plain);
    True when one was answered."""
    questions = [w for w in atspi.windows(teacher.app) if atspi.find_all(w, name="演示普通课件")]
    for question in questions:
        atspi.press(atspi.find(question, name="确定", role="push button"))
    return bool(questions)


def upload(teacher, path):
    """The courseware dialog's "上传课件", the file chooser with the path typed in, and the plain
    conversion asked for; returns the dialog."""
    atspi.press(atspi.find(classroom(teacher), name="课件", role="push button"))
    dialog = teacher.window(having="上传课件", timeout_s=STEP_S)
    atspi.press(atspi.find(dialog, name="上传课件", role="push button"))
    chooser = teacher.window(contains="请选择小于30M的课件", timeout_s=STEP_S)
    atspi.set_text(atspi.find(chooser, role="text", contains="文件名称"), path)
    atspi.press(atspi.find(chooser, role="push button", contains="打开"))
    # Asked once the upload has finished.
    atspi.wait_for("the animated or plain question after the upload", lambda: answer_plain(teacher), STEP_S)
    atspi.gone(teacher.app, name="演示普通课件", timeout_s=STEP_S)
    return dialog


def open_document(teacher, dialog, title):
    """Chooses the document in the dialog and presses "打开" once, as a person would, whether or not
    the dialog's list (refreshed every 5 s) has its conversion yet: the open waits for it, saying so,
    and the dialog closes when the page opens."""
    # The item's action chooses it as a click does, and it stays chosen.
    item = atspi.find(dialog, name=title, role="list item", timeout_s=STEP_S)
    atspi.press(item)
    atspi.wait_for(f"the courseware dialog's {title!r} to be chosen",
                   lambda: atspi.has_state(item, atspi.pyatspi.STATE_SELECTED), STEP_S)
    atspi.press(atspi.find(dialog, name="打开", role="push button"))

    def opened():
        # Not converted yet, a presentation's animated or plain question comes again first.
        answer_plain(teacher)
        return not atspi.showing(dialog)

    atspi.wait_for(f"the courseware dialog to open {title!r}", opened, STEP_S)


def turn_page(teacher, button):
    """Presses a page button (a push button to a reader, its action turns the page) once it can be
    pressed."""
    node = atspi.find(classroom(teacher), name=button, role="push button", timeout_s=STEP_S)
    atspi.wait_for(f"the teacher's {button} to take a press", lambda: atspi.enabled(node), STEP_S)
    atspi.press(node)


def document_page_two(lesson):
    """The teacher uploads and opens a 3-slide presentation in class and turns to page 2 with the
    page buttons, then twice in a row: to page 3 and back to page 2; the student's page follows each
    turn."""
    teacher = lesson.teacher
    path = make_deck(lesson.files)
    open_document(teacher, upload(teacher, path), DECK_TITLE)
    first = student_matches_teacher(lesson, 1)
    turn_page(teacher, "下一页")
    second = student_matches_teacher(lesson, 2, other_than=first)
    turn_page(teacher, "下一页")
    third = student_matches_teacher(lesson, 3, other_than=second)
    turn_page(teacher, "上一页")
    student_matches_teacher(lesson, 2, other_than=third)
    back_to_cameras(lesson)


def unlock_before_rejoin(lesson):
    """The teacher unlocks the student's screen, so that the student who leaves next comes back to a
    lock state that is not the class's first."""
    toggle_lock(lesson, False)


def rejoined_student_finds_document_and_lock(lesson):
    """After the return, the student's screen is unlocked, as the teacher left it; the room handed the
    student the document (its page label names it) and then the teacher's view, so the camera page
    stays on view; when the teacher brings the document back on view the student's shows the
    teacher's page; then the teacher locks again."""
    atspi.wait_for("the returned student's screen to be unlocked", lambda: not student_locked(lesson), STEP_S)
    atspi.find(classroom(lesson.student), name=DECK_TITLE, role="push button", timeout_s=STEP_S)
    atspi.wait_for("the returned student's camera page to stay on view after the document came",
                   lambda: student_shows_camera_page(lesson), STEP_S)
    # The open-page list names the document.
    atspi.press(atspi.find(classroom(lesson.teacher), name=DECK_TITLE, role="push button", timeout_s=STEP_S))
    student_matches_teacher(lesson, 2)
    toggle_lock(lesson, True)
