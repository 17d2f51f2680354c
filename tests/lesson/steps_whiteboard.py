"""The whiteboard steps of the lesson: the teacher opens the board and its drawing palette, draws a
stroke, a line and a text, erases the stroke and clears; after each, the student's board shows what
the teacher's shows.

The board is a web page the accessibility tree does not reach into: the palette's buttons are found by
name and pressed by their actions, the drawing is xdotool's mouse and keys on the board's view, and each check compares grabs of
the two boards' views. What is compared are the marks: the pixels of a board that differ from the same
board before anything was drawn, in cells large enough that a pixel's offset does not count.
"""

import atspi
import pictures
from lesson import STEP_S, back_to_cameras, classroom
from PIL import Image, ImageChops


# Fractions of the board's view (x0, y0, x1, y1). The area compared lies clear of what the classroom
# lays over the board: the title bar, the chat, the other's camera, the palettes and the bottom bars.
AREA = (0.25, 0.2, 0.78, 0.85)
# The stroke is a zigzag; the eraser is pressed where the stroke began (the page may merge the pointer's
# moves between two frames, so only the press is sure to be a point of the stroke). Each mark has its
# own box.
STROKE = [(0.32 + 0.025 * i, 0.27 + (0.04 if i % 2 else 0.0)) for i in range(12)]
STROKE_BOX = (0.30, 0.24, 0.64, 0.34)
LINE = ((0.33, 0.45), (0.72, 0.58))
LINE_BOX = (0.31, 0.43, 0.74, 0.60)
TEXT_AT = (0.35, 0.72)
TEXT_BOX = (0.34, 0.71, 0.50, 0.79)
TEXT = "x = 3/4"
# A pixel is a mark when its grey differs from the blank board's by more than this (of 255).
MARK_LEVEL = 60
# Per mille of a box's pixels: at least this many are marks where something is drawn, at most the
# second where nothing is.
DRAWN_PERMILLE = 2.0
BLANK_PERMILLE = 0.3
# The two boards' marks, in cells of about 16 x 18 pixels, may differ by this share of all marks.
CELLS = (40, 25)
MISMATCH = 0.3
# Per channel, the mean absolute difference (of 255) of the two areas downscaled.
AREA_DIFF = 4.0


def board(client):
    return atspi.find(classroom(client), name="白板", role="filler", timeout_s=STEP_S)


def board_ready(client):
    """The board's view, once its page has drawn itself (the view says "正在加载" until then)."""
    view = board(client)
    atspi.wait_for(f"the {client.role}'s whiteboard page to be drawn",
                   lambda: atspi.showing(view) and not (view.description or ""), STEP_S)
    return view


def at(view, fraction):
    x, y, w, h = atspi.extents(view)
    return round(x + fraction[0] * w), round(y + fraction[1] * h)


def grab_box(view, box):
    x, y, w, h = atspi.extents(view)
    left, top = round(x + box[0] * w), round(y + box[1] * h)
    return pictures.grab((left, top, round(x + box[2] * w) - left, round(y + box[3] * h) - top))


def marks(picture, blank):
    """The picture's marks against the blank board: white where they differ, black elsewhere."""
    grey = ImageChops.difference(picture, blank).convert("L")
    return grey.point(lambda v: 255 if v > MARK_LEVEL else 0)


def permille(mask):
    histogram = mask.histogram()
    return 1000.0 * histogram[255] / max(1, sum(histogram))


class Boards:
    """Both boards' views and how each looked blank."""

    def __init__(self, lesson):
        self.clients = (lesson.teacher, lesson.student)
        self.views = {c.role: board_ready(c) for c in self.clients}
        self.blank = {role: grab_box(view, AREA) for role, view in self.views.items()}

    def sub_box(self, box):
        """`box` (fractions of the view) in the coordinates of the compared area's grab."""
        width, height = self.blank["teacher"].size

        def x(v):
            return round((v - AREA[0]) / (AREA[2] - AREA[0]) * width)

        def y(v):
            return round((v - AREA[1]) / (AREA[3] - AREA[1]) * height)

        return x(box[0]), y(box[1]), x(box[2]), y(box[3])

    def look(self):
        """Both areas now, their marks, and the figures the checks use."""
        now = {role: grab_box(view, AREA) for role, view in self.views.items()}
        masks = {role: marks(now[role], self.blank[role]) for role in now}
        cells = {role: mask.resize(CELLS, Image.BOX) for role, mask in masks.items()}
        apart = sum(ImageChops.difference(cells["teacher"], cells["student"]).getdata())
        total = max(sum(cells["teacher"].getdata()), sum(cells["student"].getdata()))
        return {
            "masks": masks,
            "mismatch": apart / total if total else 0.0,
            "area_diff": max(pictures.mean_abs_diff(now["teacher"], now["student"], CELLS)),
            "drawn": {role: permille(mask) for role, mask in masks.items()},
        }

    def in_box(self, seen, role, box):
        return permille(seen["masks"][role].crop(self.sub_box(box)))

    def wait_alike(self, what, drawn=(), blank=(), everything_blank=False):
        """Waits until each board shows marks in the `drawn` boxes and none in the `blank` ones (nothing
        at all with `everything_blank`), and the student's board matches the teacher's."""
        seen = {}

        def alike():
            seen.clear()
            seen.update(self.look())
            for role in ("teacher", "student"):
                if any(self.in_box(seen, role, box) < DRAWN_PERMILLE for box in drawn):
                    return False
                if any(self.in_box(seen, role, box) > BLANK_PERMILLE for box in blank):
                    return False
            if everything_blank and max(seen["drawn"].values()) > BLANK_PERMILLE:
                return False
            return seen["mismatch"] <= MISMATCH and seen["area_diff"] <= AREA_DIFF

        try:
            atspi.wait_for(f"both boards to show {what}", alike, STEP_S)
        except atspi.Timeout as timeout:
            if not seen:
                raise
            figures = (f"marks (per mille of the area): teacher {seen['drawn']['teacher']:.2f}, "
                       f"student {seen['drawn']['student']:.2f}; marks apart {seen['mismatch']:.2f} "
                       f"(at most {MISMATCH}); areas' difference {seen['area_diff']:.1f} (at most {AREA_DIFF})")
            raise AssertionError(f"{timeout}: {figures}") from None


def pick(lesson, tool):
    """Chooses a tool of the teacher's drawing palette by its action, as a screen reader does."""
    button = atspi.find(classroom(lesson.teacher), name=tool, role="check box", timeout_s=STEP_S)
    atspi.press(button)
    atspi.wait_for(f"the teacher's {tool} to be chosen", lambda: atspi.checked(button), STEP_S)


def drag(view, points):
    """A press at the first point, the pointer through the others, a release at the last."""
    x, y = at(view, points[0])
    atspi.xdotool("mousemove", "--sync", x, y, "mousedown", "1")
    for point in points[1:]:
        atspi.xdotool("mousemove", "--sync", *at(view, point))
    atspi.xdotool("mouseup", "1")


def whiteboard_stroke(lesson):
    """The teacher shows the board (the student's classroom follows), opens the palette and draws a
    stroke with the pen."""
    room = classroom(lesson.teacher)
    atspi.press(atspi.find(room, name="多媒体", role="check box"))
    atspi.press(atspi.find(room, name="工具", role="push button"))
    lesson.boards = Boards(lesson)
    pick(lesson, "画笔")
    drag(lesson.boards.views["teacher"], STROKE)
    lesson.boards.wait_alike("the stroke", drawn=[STROKE_BOX], blank=[LINE_BOX, TEXT_BOX])


def whiteboard_line(lesson):
    pick(lesson, "画线")
    drag(lesson.boards.views["teacher"], LINE)
    lesson.boards.wait_alike("the stroke and the line", drawn=[STROKE_BOX, LINE_BOX], blank=[TEXT_BOX])


def whiteboard_text(lesson):
    boards = lesson.boards
    pick(lesson, "文字")
    view = boards.views["teacher"]
    atspi.xdotool("mousemove", "--sync", *at(view, TEXT_AT), "click", "1")
    # The board opens its one-line editor where it was pressed (a dashed frame with the caret) and
    # gives it the keys.
    atspi.wait_for("the teacher's text editor to open",
                   lambda: boards.in_box(boards.look(), "teacher", TEXT_BOX) >= DRAWN_PERMILLE, STEP_S)
    atspi.xdotool("type", "--clearmodifiers", TEXT)
    # Return places the text.
    atspi.xdotool("key", "--clearmodifiers", "Return")
    boards.wait_alike("the stroke, the line and the text", drawn=[STROKE_BOX, LINE_BOX, TEXT_BOX])


def whiteboard_erase(lesson):
    """The eraser takes the stroke it touches, and only it."""
    pick(lesson, "橡皮擦")
    start = STROKE[0]
    drag(lesson.boards.views["teacher"], [start, (start[0] - 0.005, start[1]), (start[0] - 0.01, start[1])])
    lesson.boards.wait_alike("the line and the text without the stroke", drawn=[LINE_BOX, TEXT_BOX],
                             blank=[STROKE_BOX])


def whiteboard_clear(lesson):
    """The teacher clears the board (and says yes to the question); then puts the palette away and
    goes back to the cameras, where the student's classroom follows."""
    teacher = lesson.teacher
    atspi.press(atspi.find(classroom(teacher), name="清屏", role="push button"))
    atspi.press(atspi.find(teacher.app, name="确定", role="push button", timeout_s=STEP_S))
    lesson.boards.wait_alike("nothing", blank=[STROKE_BOX, LINE_BOX, TEXT_BOX], everything_blank=True)
    room = classroom(teacher)
    atspi.press(atspi.find(room, name="关闭工具", role="push button"))
    atspi.gone(room, name="画笔", role="check box", timeout_s=STEP_S)
    back_to_cameras(lesson)


STEPS = [whiteboard_stroke, whiteboard_line, whiteboard_text, whiteboard_erase, whiteboard_clear]
