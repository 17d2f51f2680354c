"""The media steps of the lesson: the teacher sends a file, shares the screen and plays one of the
school's cloud videos; each is checked on the student's side.

- The file: the student's classroom offers it, the student receives it, and the file the student's
  client saved is the teacher's byte for byte; the teacher's classroom says the student has it.
- The screen: over the teacher's classroom a test card (testcard.py, another program's window) shows
  a still picture in strong colours; the student's share page shows the teacher's shared area close
  to it per channel (one grab of the display holds both); when the teacher ends the share, the page
  goes.
- The cloud video: the student's classroom shows the video's page under the video's name, and the
  page's picture moves; when the teacher pauses it (a click on the video), the student's stands still;
  back at the cameras the teacher closes the page and the student's goes.
- A return during a share: the student leaves and enters again while the teacher shares; within
  30 s the student's share page shows the teacher's screen again.
- The cameras: each client's synthetic camera shows a colour of its own (camera_environment, given
  to each client when it starts), and each side's view of the other shows the other's colour, not
  its own.

Pictures of a page are compared without what the classroom lays over it (title bar, bars, chat, the
other's camera): those are the classroom window's other children in the accessibility tree.
"""

import math
import os
import subprocess
import sys

import atspi
import pictures
import testcard
from lesson import STEP_S, back_to_cameras, classroom, enter, leave
from PIL import Image, ImageChops, ImageDraw, ImageStat


# A file of random bytes with a Chinese name, made anew for each lesson.
FILE_NAME = "分数练习-第三课.bin"
FILE_BYTES = 48 * 1024
# Where a client started with a profile folder keeps the files it receives: the course folder in the
# profile and, in it, the download folder's name in the client's language.
RECEIVED_FOLDER = os.path.join("Orvane", "文件传送")

# One of teacher1's cloud videos in the demo school: a ball moving over black, repeated.
VIDEO_NAME = "Fractions explained"
# Per channel, the mean difference (of 255) between two grabs of a video page a moment apart: above
# MOVING the picture moves, below STILL it stands; a playing page moves in so many grabs in a row.
MOVING = 0.5
STILL = 0.1
MOVES_IN_A_ROW = 3
STILL_IN_A_ROW = 3

# The student's picture of the shared screen against the teacher's screen: per channel, the mean
# absolute difference (of 255) of the two scaled down to this size, at most SHARE_DIFF.
SHARE_SIZE = (256, 80)
SHARE_DIFF = 12
# A student back in class during a share sees the teacher's screen within this.
SHARE_BACK_S = 30

# The colour of each member's synthetic camera (a white ball moves over it), RRGGBB; a view shows a
# camera's colour when at least SEEN_SHARE of its pixels lie within SEEN_DISTANCE (per channel, of 255)
# of it, and not the other's when fewer than OTHER_SHARE do.
CAMERA_COLOURS = {"teacher": "e07020", "student": "2070e0"}
SEEN_DISTANCE = 48
SEEN_SHARE = 0.3
OTHER_SHARE = 0.05


def inside(box, outer):
    x, y, w, h = box
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def overlays(room, page):
    """The boxes of what the classroom window shows over `page`: its children that do not hold it."""
    box = atspi.extents(page)
    holes = []
    for i in range(room.childCount):
        child = room.getChildAtIndex(i)
        if child is None or not atspi.showing(child):
            continue
        extents = atspi.extents(child)
        if not inside(box, extents):
            holes.append(extents)
    return holes


def mean_diff(a, b, size, holes=(), origin=(0, 0)):
    """Per channel, the mean absolute difference of the pictures `a` and `b` scaled down to `size`,
    leaving out `holes` (display boxes; `origin` is where `a` lies on the display)."""
    scale_x = size[0] / a.width
    scale_y = size[1] / a.height
    a = a.convert("RGB").resize(size, Image.BILINEAR)
    b = b.convert("RGB").resize(size, Image.BILINEAR)
    mask = Image.new("L", size, 255)
    draw = ImageDraw.Draw(mask)
    for x, y, w, h in holes:
        left, top = (x - origin[0]) * scale_x, (y - origin[1]) * scale_y
        right, bottom = (x + w - origin[0]) * scale_x, (y + h - origin[1]) * scale_y
        # A scaled pixel that a hole only touches is left out too.
        draw.rectangle([math.floor(left) - 1, math.floor(top) - 1, math.ceil(right), math.ceil(bottom)], fill=0)
    return ImageStat.Stat(ImageChops.difference(a, b), mask).mean


def crop(picture, box, origin=(0, 0)):
    x, y, w, h = box
    return picture.crop((x - origin[0], y - origin[1], x - origin[0] + w, y - origin[1] + h))


def wait_with_figures(what, condition, figures):
    """wait_for, naming on a time-out the last figures the condition left in `figures`."""
    try:
        return atspi.wait_for(what, condition, STEP_S)
    except atspi.Timeout as timeout:
        if not figures:
            raise
        raise AssertionError(f"{timeout}; last seen: {', '.join(f'{k} {v}' for k, v in figures.items())}") from None


# ---------------------------------------------------------------------------------------------------


def file_send(lesson):
    teacher, student = lesson.teacher, lesson.student
    sent = os.urandom(FILE_BYTES)
    path = os.path.join(lesson.files, FILE_NAME)
    with open(path, "wb") as out:
        out.write(sent)

    # The teacher picks the file in the system's file chooser and sends it once it is uploaded.
    atspi.press(atspi.find(classroom(teacher), name="传输", role="push button"))
    chooser = teacher.window(contains="选择文件", timeout_s=STEP_S)
    atspi.set_text(atspi.find(chooser, role="text", contains="文件名"), path)
    atspi.press(atspi.find(chooser, role="push button", contains="打开"))
    upload = teacher.window(contains="发送文件", timeout_s=STEP_S)
    atspi.find(upload, name=FILE_NAME, role="label")
    send = atspi.find(upload, name="发送", role="push button")
    atspi.wait_for("the teacher's upload to finish", lambda: atspi.enabled(send), STEP_S)
    atspi.press(send)

    # The student is asked, by the file's name, and receives it.
    offer = student.window(contains="文件下载", timeout_s=STEP_S)
    atspi.find(offer, name=FILE_NAME, role="label")
    shown = teacher.shown.mark()
    atspi.press(atspi.find(offer, name="接收", role="push button"))
    # The student's client says it has the file: the teacher's classroom tells (for 3 s).
    teacher.shown.wait(shown, name="文件已接收", timeout_s=STEP_S)
    atspi.find(offer, name="下载完成", role="label", timeout_s=STEP_S)
    received = os.path.join(student.profile, RECEIVED_FOLDER, FILE_NAME)
    assert os.path.isfile(received), f"the student's client saved no {received}: {saved_files(student)}"
    with open(received, "rb") as saved:
        got = saved.read()
    assert got == sent, f"the student's copy differs: {len(got)} bytes, the teacher sent {len(sent)}"
    atspi.press(atspi.find(offer, name="取消", role="push button"))
    atspi.wait_for("the student's download dialog to close", lambda: not atspi.find_all(student.app, name="下载完成"),
                   STEP_S)


def saved_files(client):
    folder = os.path.join(client.profile, RECEIVED_FOLDER)
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else "no download folder"


class VideoPage:
    """A client's cloud video page and the pictures of it taken so far (without the overlays)."""

    def __init__(self, client):
        self.room = classroom(client)
        self.page = atspi.find(self.room, name="云视频", timeout_s=STEP_S)
        self.last = None
        self.moves = 0
        self.stills = 0
        self.figures = {}

    def look(self):
        """Grabs the page and counts the grabs in a row that moved, and that stood still."""
        box = atspi.extents(self.page)
        now = pictures.grab(box)
        holes = overlays(self.room, self.page)
        if self.last is not None and self.last.size == now.size:
            change = max(mean_diff(self.last, now, (160, 90), holes, box[:2]))
            self.moves = self.moves + 1 if change > MOVING else 0
            self.stills = self.stills + 1 if change < STILL else 0
            self.figures["change"] = f"{change:.2f}"
        self.last = now

    def playing(self):
        self.look()
        return self.moves >= MOVES_IN_A_ROW

    def standing(self):
        self.look()
        return self.stills >= STILL_IN_A_ROW


def cloud_video(lesson):
    teacher, student = lesson.teacher, lesson.student
    atspi.press(atspi.find(classroom(teacher), name="视频", role="push button"))
    picker = teacher.window(having="上传视频", timeout_s=STEP_S)
    tile = atspi.find(picker, name=VIDEO_NAME, role="list item", timeout_s=STEP_S)
    # A click makes the tile the list's current one, which "打开" opens.
    atspi.click(tile)
    atspi.wait_for(f"the teacher's {VIDEO_NAME!r} to be chosen",
                   lambda: atspi.has_state(tile, atspi.pyatspi.STATE_SELECTED), STEP_S)
    atspi.press(atspi.find(picker, name="打开", role="push button"))

    # The student's classroom shows the video's page by the video's name, and it plays.
    atspi.find(classroom(student), name=VIDEO_NAME, role="push button", timeout_s=STEP_S)
    page = VideoPage(student)
    wait_with_figures("the student's cloud video to play", page.playing, page.figures)

    # The teacher pauses it with a click on the video; the student's stops too.
    atspi.click(VideoPage(teacher).page)
    page.moves = page.stills = 0
    wait_with_figures("the student's cloud video to stand still", page.standing, page.figures)

    # Back at the cameras, the teacher closes the video's page in the list of open pages (the pointer
    # over "多媒体" shows it); the student's goes too.
    back_to_cameras(lesson)
    room = classroom(teacher)
    atspi.xdotool("mousemove", "--sync", *atspi.centre(atspi.find(room, name="多媒体", role="check box")))
    row = atspi.find(room, name=VIDEO_NAME, role="label", timeout_s=STEP_S)
    atspi.press(atspi.find(row.parent, name="关闭", role="push button"))
    student_room = classroom(student)
    atspi.gone(student_room, name=VIDEO_NAME, role="push button", timeout_s=STEP_S)
    atspi.find(student_room, name="老师面部视频", timeout_s=STEP_S)


class TestCard:
    """A still test card (testcard.py) shown over `box` of the display while the block runs."""

    def __init__(self, lesson, box):
        self.box = box
        self.path = os.path.join(lesson.files, "testcard.png")
        self.process = None

    def __enter__(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testcard.py")
        # Its own program, out of the accessibility tree.
        env = dict(os.environ, NO_AT_BRIDGE="1")
        self.process = subprocess.Popen([sys.executable, script, self.path, *(str(v) for v in self.box)], env=env)
        expected = testcard.card(*self.box[2:])
        atspi.wait_for("the test card to show", lambda: max(pictures.mean_abs_diff(pictures.grab(self.box), expected)) < 2,
                       STEP_S)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=STEP_S)


def share_matches(lesson, area, figures):
    """Whether the student's share page shows the teacher's shared `area`: one grab holds both, the
    teacher's area and, inside it, the student's page."""
    views = [v for v in atspi.find_all(classroom(lesson.student), name="共享") if atspi.showing(v)]
    if not views:
        figures["student's share page"] = "not on view"
        return False
    screen = pictures.grab()
    shown = fitted(atspi.extents(views[0]), area)
    holes = holes_in(overlays(classroom(lesson.student), views[0]), shown, area)
    diff = mean_diff(crop(screen, area), crop(screen, shown), SHARE_SIZE, holes, area[:2])
    figures["difference per channel"] = "/".join(f"{d:.1f}" for d in diff)
    return max(diff) < SHARE_DIFF


def start_share(lesson):
    """The teacher presses share; after the countdown the frame marks the area shared, returned."""
    teacher = lesson.teacher
    atspi.press(atspi.find(classroom(teacher), name="共享", role="push button"))
    frame = teacher.window(contains="正在共享屏幕", timeout_s=STEP_S)
    atspi.find(classroom(lesson.student), name="共享", timeout_s=STEP_S)
    return atspi.extents(frame)


def end_share(lesson):
    teacher = lesson.teacher
    bar = teacher.window(having="退出分享", timeout_s=STEP_S)
    atspi.press(atspi.find(bar, name="退出分享", role="push button"))
    atspi.gone(classroom(lesson.student), name="共享", timeout_s=STEP_S)
    atspi.wait_for("the teacher's share frame to go",
                   lambda: not atspi.find_all(teacher.app, name="正在共享屏幕"), STEP_S)


def screen_share(lesson):
    room = classroom(lesson.teacher)
    # The teacher shows a picture in another program over the classroom, then shares the screen:
    # a still picture in strong colours, so that the student's copy can be compared with it and a
    # wrong colour shows.
    with TestCard(lesson, atspi.extents(room)):
        area = start_share(lesson)
        figures = {}
        wait_with_figures("the student's picture to match the teacher's screen",
                          lambda: share_matches(lesson, area, figures), figures)
        end_share(lesson)
    back_to_cameras(lesson)


def rejoin_during_share(lesson):
    """Rejoin during a share: the student's picture matches the teacher's screen again within 30 s."""
    room = classroom(lesson.teacher)
    with TestCard(lesson, atspi.extents(room)):
        area = start_share(lesson)
        figures = {}
        wait_with_figures("the student's picture to match the teacher's screen",
                          lambda: share_matches(lesson, area, figures), figures)
        leave(lesson.student)
        enter(lesson.student)
        figures.clear()
        try:
            atspi.wait_for("the returned student's picture to match the teacher's screen",
                           lambda: share_matches(lesson, area, figures), SHARE_BACK_S)
        except atspi.Timeout as timeout:
            raise AssertionError(f"{timeout}; last seen: {', '.join(f'{k} {v}' for k, v in figures.items())}") \
                from None
        end_share(lesson)
    back_to_cameras(lesson)


def camera_environment(role):
    """The environment that gives the client of `role` ("teacher", "student") its camera's colour."""
    return {"ZV_RTC_SYNTHETIC_CAMERA_COLOUR": CAMERA_COLOURS[role]}


def colour_shares(picture, colours):
    """For each RRGGBB colour, the share of the picture's pixels within SEEN_DISTANCE of it."""
    small = picture.convert("RGB").resize((96, 54), Image.NEAREST)
    targets = [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in colours]
    counts = [0] * len(targets)
    pixels = list(small.getdata())
    for pixel in pixels:
        for i, target in enumerate(targets):
            if all(abs(p - t) <= SEEN_DISTANCE for p, t in zip(pixel, target)):
                counts[i] += 1
    return [count / len(pixels) for count in counts]


def each_sees_the_other(lesson):
    """Each side's face view of the other shows the other's camera, not its own (the two synthetic
    cameras differ by their colours, camera_environment)."""
    for client, view_name in ((lesson.teacher, "学生面部视频"), (lesson.student, "老师面部视频")):
        own = CAMERA_COLOURS[client.role]
        others = CAMERA_COLOURS["student" if client.role == "teacher" else "teacher"]
        view = atspi.find(classroom(client), name=view_name, timeout_s=STEP_S)
        figures = {}

        def shows_the_other():
            seen_other, seen_own = colour_shares(pictures.grab_node(view), (others, own))
            figures["other's colour"] = f"{seen_other:.2f}"
            figures["own colour"] = f"{seen_own:.2f}"
            return seen_other >= SEEN_SHARE and seen_own < OTHER_SHARE

        wait_with_figures(f"the {client.role}'s {view_name} to show the other's camera, not its own",
                          shows_the_other, figures)


def fitted(box, area):
    """Where a picture of `area`'s shape lies in the view `box`: as large as fits, centred."""
    x, y, w, h = box
    scale = min(w / area[2], h / area[3])
    width, height = round(area[2] * scale), round(area[3] * scale)
    return x + (w - width) // 2, y + (h - height) // 2, width, height


def holes_in(holes, shown, area):
    """`holes` over the student's picture `shown`, as boxes of the teacher's `area` they hide."""
    scale_x = area[2] / shown[2]
    scale_y = area[3] / shown[3]
    return [(area[0] + (x - shown[0]) * scale_x, area[1] + (y - shown[1]) * scale_y, w * scale_x, h * scale_y)
            for x, y, w, h in holes]


STEPS = [file_send, screen_share, rejoin_during_share, cloud_video]
