"""One lesson held by two real clients, a teacher and a student, driven through their widgets (the
accessibility tree over AT-SPI) on one X display; each step is checked on the other side: the other
client's accessible text, a grab of its window, or the server's journal.

Started by run-lesson.sh, which provides the display's D-Bus session, the accessibility bus, the
local server and the two profile folders. On a failure both windows' grabs, both clients' logs and
their accessibility trees are saved under --artifacts, named by the step.

    ZV_LESSON_IDLE_S=60      seconds in class with nothing to do, with each client's CPU and memory
                             printed (bench/README.md); 0 (the default) skips it
    ZV_LESSON_UNTIL=step     ends the lesson after that step (a developer's aid)
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import time
import traceback
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi  # noqa: E402
import figures  # noqa: E402
import pictures  # noqa: E402

TEACHER = ("teacher1", "orvaneTeach1")
STUDENT = ("student1", "orvaneLearn1")
# Generous for two loaded cores: a client's first window, a web page's first paint.
START_S = 45
STEP_S = 45


class Client:
    """One OrvaneClient process in its profile folder and its accessible application."""

    def __init__(self, role, account, password, program, profile):
        self.role = role
        self.account = account
        self.password = password
        self.program = program
        self.profile = profile
        self.process = None
        self.app = None
        self.shown = None
        self.console = os.path.join(profile, "client.out")

    def start(self):
        out = open(self.console, "ab")
        # Each member's synthetic camera has a colour of its own, so a client that showed its own
        # camera in the other's view would be seen.
        self.process = subprocess.Popen([self.program, "--profile", self.profile], stdout=out,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        env=dict(os.environ, **steps_media.camera_environment(self.role)))
        self.app = atspi.application(self.process.pid, START_S, self.bridge_failure)
        if self.shown:
            self.shown.close()
        self.shown = atspi.Shown(self.app)

    def bridge_failure(self):
        """Why the client's accessibility bridge could not register, when it said so; None else."""
        with open(self.console, "rb") as out:
            for line in out:
                if b"Error in contacting registry" in line:
                    return f"the {self.role}'s client: " + line.decode("utf-8", "replace").strip()
        return None

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def window(self, **kwargs):
        return atspi.window(self.app, **kwargs)

    def grab(self, path):
        """The client's showing windows, one picture each (path gets -N.png)."""
        saved = []
        for i, w in enumerate(atspi.windows(self.app) if self.alive() and self.app else []):
            try:
                pictures.grab_node(w).save(f"{path}-{i}.png")
                saved.append(f"{path}-{i}.png")
            except Exception:
                continue
        return saved

    def logs(self):
        """The console output and the client's own log files, crash dumps with their backtraces too."""
        files = [self.console]
        for folder in ("logs", "sdk_log"):
            root = os.path.join(self.profile, folder)
            for base, _, names in os.walk(root):
                files += [os.path.join(base, n) for n in names]
        return [f for f in files if os.path.isfile(f)]

    def console_lines(self, text):
        """The lines of the client's console output that hold `text`."""
        with open(self.console, "rb") as out:
            return [line.decode("utf-8", "replace").strip() for line in out if text.encode() in line]

    def crash_dumps(self):
        """The dumps a crash of this client wrote: into its profile's logs, with --profile."""
        folder = os.path.join(self.profile, "logs", "crashes")
        return set(os.listdir(folder)) if os.path.isdir(folder) else set()

    def stop(self):
        if self.alive():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class Lesson:
    """What the steps share: the two clients, the server, the files the test made."""

    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.web = args.web
        self.teacher = Client("teacher", *TEACHER, args.client, os.path.join(args.work, "teacher"))
        self.student = Client("student", *STUDENT, args.client, os.path.join(args.work, "student"))
        self.files = os.path.join(args.work, "files")
        os.makedirs(self.files, exist_ok=True)
        self.classroom = {}
        # Where the student's shown nodes stood when the teacher left (the notice comes after).
        self.student_shown_before_teacher_left = 0

    def clients(self):
        return (self.teacher, self.student)

    def journal(self):
        """The web services' journal of calls (admin API)."""
        with urllib.request.urlopen(self.web + "/admin/web/journal", timeout=10) as reply:
            return json.loads(reply.read().decode("utf-8"))


# ---------------------------------------------------------------------------------------------------
# Steps. Each takes the lesson, acts on one side and checks on the other.


def dismiss_update_prompt(client, timeout_s):
    """The demo school offers a newer version after each log-in: "退出" leaves it for later."""
    try:
        prompt = client.window(having="下载更新", timeout_s=timeout_s)
    except atspi.Timeout:
        return
    atspi.press(atspi.find(prompt, name="退出", role="push button"))
    atspi.wait_for("the update prompt to close", lambda: not atspi.find_all(client.app, name="下载更新"), STEP_S)


def home(client):
    """The home page: the window titled with the account that lists the lessons."""
    return client.window(contains=client.account, having="已预约", timeout_s=STEP_S)


def classroom(client):
    """The classroom: the window titled with the account that has the classroom's bottom bar."""
    return client.window(contains=client.account, having="互动", timeout_s=STEP_S)


def other(lesson, client):
    return lesson.student if client is lesson.teacher else lesson.teacher


def log_in(lesson):
    for client in lesson.clients():
        client.start()
    for client in lesson.clients():
        dialog = client.window(having="登录", timeout_s=START_S)
        account = atspi.find(dialog, role="text", contains="账号")
        # The profile remembers the account; the password is typed.
        if atspi.text_of(account) != client.account:
            atspi.set_text(account, client.account)
        atspi.set_text(atspi.find(dialog, role="password text", contains="密码"), client.password)
        atspi.press(atspi.find(dialog, name="登录", role="push button"))
    for client in lesson.clients():
        page = home(client)
        dismiss_update_prompt(client, 20)
        # The school greets the account's person by name: the server took this account's log-in.
        atspi.find(page, role="label", contains="欢迎进入")
    # The server signed on both.
    atspi.wait_for("two sign-ons in the server's journal", lambda: signons(lesson) >= 2, STEP_S)


def signons(lesson):
    return lesson.journal().get("calls", {}).get("signon/client_sign", {}).get("count", 0)


def enter(client):
    """Joins the lesson that is running now by its row's "进入课堂" on the home page's list."""
    page = home(client)
    row = atspi.find(page, role="list item", contains="进入课堂", timeout_s=STEP_S)
    rows = [r for r in atspi.find_all(page, role="list item", contains="进入课堂") if "未开始" not in atspi.name_of(r)]
    assert rows, f"no lesson of {client.account} can be joined now: {atspi.name_of(row)!r}"
    atspi.press(atspi.find(rows[0], name="进入课堂", role="push button"))
    return classroom(client)


def enter_lesson(lesson):
    for client in lesson.clients():
        enter(client)
    # Each classroom names the lesson and the other's person in its title bar.
    for client in lesson.clients():
        atspi.find(classroom(client), role="label", contains="Fractions")


def sees_camera(client, view_name):
    view = atspi.find(classroom(client), name=view_name, timeout_s=STEP_S)
    # The engine's synthetic camera sends a ball over a strong colour; a cover picture or black is
    # nearly grey.
    atspi.wait_for(f"{client.role}'s {view_name} to show a camera's picture",
                   lambda: pictures.colourfulness(pictures.grab_node(view)) > 40, STEP_S)


def cameras(lesson):
    sees_camera(lesson.teacher, "学生面部视频")
    sees_camera(lesson.student, "老师面部视频")


def open_chat(client):
    """Opens the chat panel's whole page (input and history) unless open; returns the input field.
    Closed, the panel shows only the last line and the button that opens it."""
    room = classroom(client)
    closed = atspi.find_all(room, name="点击输入文字", role="push button")
    if closed:
        atspi.press(closed[0])
    return atspi.find(room, name="聊天输入", role="text")


def say(client, text):
    field = open_chat(client)
    atspi.set_text(field, text)
    # A click gives the window and the field the keyboard (no window manager hands it over).
    atspi.click(field)
    atspi.wait_for("the chat field to take the focus",
                   lambda: field.getState().contains(atspi.pyatspi.STATE_FOCUSED), 10)
    # Sending is the Return key in the field: no button to press.
    atspi.xdotool("key", "--clearmodifiers", "Return")


def chat_history(client):
    return "\n".join(atspi.text_of(n) for n in atspi.find_all(classroom(client), name="聊天记录"))


def hears(client, text):
    atspi.wait_for(f"{client.role}'s chat to show {text!r}", lambda: text in chat_history(client), STEP_S)


CHAT_FROM_TEACHER = "同学们好，今天学分数 📐😀"
CHAT_FROM_STUDENT = "老师好！明白了 👍"


def chat(lesson):
    say(lesson.teacher, CHAT_FROM_TEACHER)
    hears(lesson.student, CHAT_FROM_TEACHER)
    say(lesson.student, CHAT_FROM_STUDENT)
    hears(lesson.teacher, CHAT_FROM_STUDENT)


def own_chat_echo(lesson):
    """Each side's whole chat (its input button opens it) holds its own line once, as the room sent it
    back, and the other's."""
    both = (CHAT_FROM_TEACHER, CHAT_FROM_STUDENT)
    for client in lesson.clients():
        open_chat(client)

        def both_lines():
            history = chat_history(client)
            return history if all(text in history for text in both) else None

        history = atspi.wait_for(f"{client.role}'s whole chat to show both lines", both_lines, STEP_S)
        for text in both:
            assert history.count(text) == 1, f"{client.role}'s chat shows {text!r} {history.count(text)} times"


# While the student's screen is locked, its title bar's minimise button says it is refused, and a
# press of it shows this notice instead of minimising the window.
LOCKED_WORDS = "屏幕已锁定"
REFUSED_NOTICE = "屏幕已锁定，按钮不可用。"


def student_locked(lesson):
    button = atspi.find(classroom(lesson.student), name="最小化", role="push button")
    return LOCKED_WORDS in (button.description or "")


def student_minimise_refused(lesson):
    """The locked student presses minimise: the notice says it is refused and the classroom stays on
    view. (Full screen, the lock's other half, is asked of the window manager, which this display has
    not: it is not checked.)"""
    student = lesson.student
    since = student.shown.mark()
    atspi.press(atspi.find(classroom(student), name="最小化", role="push button"))
    student.shown.wait(since, contains=REFUSED_NOTICE, timeout_s=STEP_S)
    room = classroom(student)
    assert not atspi.has_state(room, atspi.pyatspi.STATE_ICONIFIED), "the locked student's classroom was minimised"


def toggle_lock(lesson, locked):
    box = atspi.find(classroom(lesson.teacher), name="锁定", role="check box")
    # The button rests a second after each press.
    atspi.wait_for("the teacher's lock button to take a press", lambda: atspi.enabled(box), STEP_S)
    # Its accessible toggle, as a screen reader uses it.
    atspi.press(box)
    atspi.wait_for(f"the teacher's lock button to be {'on' if locked else 'off'}",
                   lambda: atspi.checked(box) == locked, STEP_S)
    atspi.wait_for(f"the student's screen to be {'locked' if locked else 'unlocked'}",
                   lambda: student_locked(lesson) == locked, STEP_S)
    if locked:
        student_minimise_refused(lesson)


def lock_and_unlock(lesson):
    # A class starts locked for the student: the first press unlocks, the second locks again.
    atspi.wait_for("the student's screen to start locked", lambda: student_locked(lesson), STEP_S)
    student_minimise_refused(lesson)
    toggle_lock(lesson, False)
    toggle_lock(lesson, True)


def close_classroom(client):
    """Leaves the class by the title bar's close button."""
    atspi.press(atspi.find(classroom(client), name="关闭", role="push button"))


def evaluate_later(client):
    """Answers the evaluation prompt that follows leaving a class with "later"; back home."""
    prompt = client.window(having="立即评价", timeout_s=STEP_S)
    atspi.find(prompt, contains="评价")
    atspi.press(atspi.find(prompt, name="稍后填写", role="push button"))
    home(client)


def leave(client):
    close_classroom(client)
    evaluate_later(client)


def student_shows_camera_page(lesson):
    """Whether the student's camera page is on view: the teacher's face view fills the page area (the
    floating face window of the same name is smaller)."""
    return any(atspi.extents(n)[2] > 640 for n in atspi.find_all(classroom(lesson.student), name="老师面部视频"))


def back_to_cameras(lesson):
    """The teacher's camera page comes back on view ("互动"), and the student's follows."""
    button = atspi.find(classroom(lesson.teacher), name="互动", role="check box", timeout_s=STEP_S)
    atspi.press(button)
    atspi.wait_for("the teacher's camera page to come on view", lambda: atspi.checked(button), STEP_S)
    atspi.wait_for("the student's camera page to come on view", lambda: student_shows_camera_page(lesson), STEP_S)


def student_leaves_and_rejoins(lesson):
    leave(lesson.student)
    # The teacher's view of the student's camera loses its picture.
    view = atspi.find(classroom(lesson.teacher), name="学生面部视频")
    atspi.wait_for("the teacher's view of the student to lose its picture",
                   lambda: pictures.colourfulness(pictures.grab_node(view)) < 20, STEP_S)
    enter(lesson.student)
    sees_camera(lesson.teacher, "学生面部视频")
    # Back in class, the student finds the teacher's view, the camera page, not the document the room
    # hands it first.
    atspi.wait_for("the returned student's classroom to show the teacher's view, the camera page",
                   lambda: student_shows_camera_page(lesson), STEP_S)
    sees_camera(lesson.student, "老师面部视频")


def idle_minute(lesson):
    seconds = float(os.environ.get("ZV_LESSON_IDLE_S", "0"))
    if seconds <= 0:
        return
    print_figures(lesson, "in class, idle", seconds)


def print_figures(lesson, what, seconds):
    measured = figures.measure([c.process.pid for c in lesson.clients()], seconds)
    for client in lesson.clients():
        cpu, rss = measured[client.process.pid]
        print(f"lesson figures: {client.role} {what} over {seconds:.0f} s: CPU {cpu * 100:.1f} % of a core, "
              f"VmRSS {rss:.0f} MiB", flush=True)


def teacher_leaves(lesson):
    lesson.student_shown_before_teacher_left = lesson.student.shown.mark()
    close_classroom(lesson.teacher)


def student_told_teacher_left(lesson):
    # A notice in the student's classroom for about 10 s.
    lesson.student.shown.wait(lesson.student_shown_before_teacher_left, contains="老师已离开教室", timeout_s=STEP_S)


def teacher_evaluates(lesson):
    evaluate_later(lesson.teacher)


def student_leaves(lesson):
    leave(lesson.student)
    seconds = float(os.environ.get("ZV_LESSON_IDLE_S", "0"))
    if seconds > 0:
        print_figures(lesson, "on the home page 30 s after the class", 30)


def both_exit(lesson):
    for client in lesson.clients():
        atspi.press(atspi.find(home(client), name="关闭", role="push button"))
    for client in lesson.clients():
        try:
            status = client.process.wait(timeout=STEP_S)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the {client.role}'s client did not end within {STEP_S} s")
        assert status == 0, f"the {client.role}'s client ended with {status}"
    # Each profile folder is new with this run: any dump in it is this lesson's.
    for client in lesson.clients():
        dumps = sorted(client.crash_dumps())
        assert not dumps, f"the {client.role}'s client wrote crash dumps: {dumps}"
    # A screen reader was never handed an item view's child it does not have (Qt warns of each).
    for client in lesson.clients():
        warnings = client.console_lines("Invalid index")
        assert not warnings, f"the {client.role}'s client handed the reader invalid children: {warnings[:4]}"


# The steps of other modules take their helpers from this one, also when it runs as the program.
sys.modules.setdefault("lesson", sys.modules[__name__])
import steps_documents  # noqa: E402
import steps_media  # noqa: E402
import steps_whiteboard  # noqa: E402

# The lesson, in order.
STEPS = [log_in, enter_lesson, cameras, steps_media.each_sees_the_other, chat, own_chat_echo, *steps_media.STEPS,
         *steps_whiteboard.STEPS,
         steps_documents.document_page_two, lock_and_unlock, steps_documents.unlock_before_rejoin,
         student_leaves_and_rejoins, steps_documents.rejoined_student_finds_document_and_lock, idle_minute,
         teacher_leaves, student_told_teacher_left, teacher_evaluates, student_leaves, both_exit]

# Steps known to fail, each with what it showed: they run like the others, and while any is listed
# the lesson fails, so that a known fault is never passed over. A step leaves the list with its fix.
PENDING = {}


# ---------------------------------------------------------------------------------------------------


def save_failure(lesson, step_index, step, error):
    """Both clients' window grabs, trees and logs, and the server's log, named by the step."""
    name = f"{step_index:02d}-{step.__name__}"
    folder = os.path.join(lesson.work, "failure")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"{name}-error.txt"), "w") as out:
        out.write("".join(traceback.format_exception(type(error), error, error.__traceback__)))
    for client in lesson.clients():
        prefix = os.path.join(folder, f"{name}-{client.role}")
        client.grab(prefix)
        if client.alive() and client.app is not None:
            try:
                with open(prefix + "-tree.txt", "w") as out:
                    out.write(atspi.dump(client.app))
            except Exception as dump_error:
                print(f"lesson: no tree of the {client.role}: {dump_error}")
        for log in client.logs():
            shutil.copy(log, f"{prefix}-{os.path.basename(log)}")
        if client.crash_dumps():
            print(f"lesson: the {client.role}'s client crashed; its dumps: {sorted(client.crash_dumps())}")
    for log in ("server.log", "server.out"):
        path = os.path.join(lesson.work, "data", log)
        if os.path.isfile(path):
            shutil.copy(path, os.path.join(folder, f"{name}-{log}"))
    # The attachments CTest knows by name: the archive, and the two first windows as pictures.
    os.makedirs(lesson.args.artifacts, exist_ok=True)
    with tarfile.open(os.path.join(lesson.args.artifacts, "lesson-failure.tar.gz"), "w:gz") as archive:
        archive.add(folder, arcname=f"lesson-failure-{name}")
    for client in lesson.clients():
        first = os.path.join(folder, f"{name}-{client.role}-0.png")
        if os.path.isfile(first):
            shutil.copy(first, os.path.join(lesson.args.artifacts, f"lesson-failure-{client.role}.png"))
    print(f"lesson: failure files of step {name} in {lesson.args.artifacts}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--explore", action="store_true", help="start both clients, then wait")
    args = parser.parse_args()

    # The registry answers before any client starts (a client that finds no registry stays unseen).
    # Asking for the desktop's children starts the registry; listening to their changes keeps the
    # list of applications current (without a listener it stays the one first read, without clients).
    atspi.pyatspi.Registry.registerEventListener(lambda event: None, "object:children-changed")
    atspi.wait_for("the accessibility registry", lambda: atspi.pyatspi.Registry.getDesktop(0).childCount >= 0, 30)
    lesson = Lesson(args)
    for old in ("lesson-failure.tar.gz", "lesson-failure-teacher.png", "lesson-failure-student.png"):
        if os.path.exists(os.path.join(args.artifacts, old)):
            os.remove(os.path.join(args.artifacts, old))

    if args.explore:
        for client in lesson.clients():
            client.start()
            print(f"lesson: {client.role} pid {client.process.pid}, profile {client.profile}")
        print(f"lesson: DBUS_SESSION_BUS_ADDRESS={os.environ.get('DBUS_SESSION_BUS_ADDRESS')}", flush=True)
        try:
            while all(c.alive() for c in lesson.clients()):
                time.sleep(1)
        finally:
            for client in lesson.clients():
                client.stop()
        return 0

    steps = list(STEPS)
    until = os.environ.get("ZV_LESSON_UNTIL")
    if until:
        steps = steps[: [step.__name__ for step in steps].index(until) + 1]
    started = time.monotonic()
    status = 0
    try:
        for index, step in enumerate(steps, 1):
            step_started = time.monotonic()
            print(f"lesson: step {index:02d} {step.__name__} ...", flush=True)
            try:
                step(lesson)
            except Exception as error:
                print(f"lesson: step {index:02d} {step.__name__} FAILED: {error}", flush=True)
                save_failure(lesson, index, step, error)
                status = 1
                break
            print(f"lesson: step {index:02d} {step.__name__} passed in {time.monotonic() - step_started:.1f} s",
                  flush=True)
    finally:
        for client in lesson.clients():
            client.stop()
    for step, reason in PENDING.items():
        print(f"lesson: known to fail: {step.__name__}: {reason}")
        status = 1
    print(f"lesson: {'passed' if status == 0 else 'FAILED'} in {time.monotonic() - started:.1f} s")
    return status


if __name__ == "__main__":
    sys.exit(main())
