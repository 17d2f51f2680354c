"""Finding and using a client's widgets through its accessibility tree (AT-SPI), as a screen reader
does; xdotool only for what the tree cannot do (a drag on a drawing surface, a key chord)."""

import subprocess
import time

import pyatspi
from gi.repository import GLib

# A condition is polled at this interval until it holds or its time runs out.
POLL_S = 0.25


class Timeout(AssertionError):
    pass


class Failed(AssertionError):
    """A condition that will never hold: waiting for it ends at once."""


def pump():
    """Takes in the accessibility bus's pending events (new applications, changed trees): without a
    main loop the library's cache would never hear of them."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, condition, timeout_s):
    """Polls `condition` until it returns something true, which is returned; fails naming `what`."""
    deadline = time.monotonic() + timeout_s
    last_error = None
    while True:
        pump()
        try:
            value = condition()
            if value:
                return value
        except Failed:
            raise
        except Exception as error:  # a node can vanish between two calls
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Timeout(f"{what}: not within {timeout_s:.0f} s{detail}")
        time.sleep(POLL_S)


def application(pid, timeout_s, failure=None):
    """The accessible application of the process `pid`, once it has registered; `failure()` returns
    why it never will (then no longer waited for) or None."""

    def find():
        reason = failure() if failure else None
        if reason:
            raise Failed(reason)
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    return wait_for(f"the accessible application of process {pid}", find, timeout_s)


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING)


def walk(node, only_showing=True):
    """Every node under `node` (depth first), skipping hidden subtrees."""
    stack = [node]
    while stack:
        current = stack.pop()
        try:
            count = current.childCount
        except Exception:
            continue
        children = []
        for i in range(count):
            try:
                child = current.getChildAtIndex(i)
            except Exception:
                continue
            if child is None or (only_showing and not showing(child)):
                continue
            children.append(child)
        for child in reversed(children):
            yield child
            stack.append(child)


def enabled(node):
    return has_state(node, pyatspi.STATE_ENABLED) and has_state(node, pyatspi.STATE_SENSITIVE)


def checked(node):
    return has_state(node, pyatspi.STATE_CHECKED)


def role_name(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def matches(node, name=None, role=None, contains=None):
    if role is not None and role_name(node) != role:
        return False
    text = name_of(node)
    if name is not None and text != name:
        return False
    if contains is not None and contains not in text:
        return False
    return True


def find_all(root, name=None, role=None, contains=None):
    return [n for n in walk(root) if matches(n, name, role, contains)]


def find(root, name=None, role=None, contains=None, timeout_s=20):
    """The first showing node under `root` with that name (exact, or containing `contains`) and role."""
    what = f"a {role or 'node'} named {name!r}" if contains is None else f"a {role or 'node'} with {contains!r}"

    def first():
        for node in walk(root):
            if matches(node, name, role, contains):
                return node
        return None

    return wait_for(what, first, timeout_s)


def gone(root, name=None, role=None, contains=None, timeout_s=20):
    what = f"{role or 'node'} {name or contains!r} to go"
    wait_for(what, lambda: not find_all(root, name, role, contains), timeout_s)


class Shown:
    """What an application has shown, heard from its events: the names in each subtree it shows, and
    each new name it gives a node (a tip already on screen gets a new text). A tip on screen for a few
    seconds can come and go between two walks of the tree, which take seconds each on a loaded machine;
    an event is heard however late it is read."""

    EVENTS = ("object:state-changed:showing", "object:property-change:accessible-name")

    def __init__(self, app):
        self.pid = app.get_process_id()
        self.names = []
        pyatspi.Registry.registerEventListener(self._heard, *self.EVENTS)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._heard, *self.EVENTS)

    def _heard(self, event):
        try:
            if event.source.get_process_id() != self.pid:
                return
        except Exception:
            return
        if event.type.startswith("object:property-change"):
            self.names.append(name_of(event.source))
        elif event.detail1:
            self.names.append(name_of(event.source))
            self.names.extend(name_of(node) for node in walk(event.source, only_showing=False))

    def mark(self):
        """Where what is shown from now on begins, for wait()."""
        return len(self.names)

    def wait(self, since, name=None, contains=None, timeout_s=20):
        """Waits until a node with that name (exact, or containing `contains`) was shown after `since`."""
        what = f"a node named {name!r} shown" if contains is None else f"a node with {contains!r} shown"

        def seen():
            return any((name is None or text == name) and (contains is None or contains in text)
                       for text in self.names[since:])

        return wait_for(what, seen, timeout_s)


def windows(app):
    """The application's showing top-level windows."""
    result = []
    for i in range(app.childCount):
        try:
            window = app.getChildAtIndex(i)
        except Exception:
            continue
        if window is not None and showing(window):
            result.append(window)
    return result


def window(app, contains=None, role=None, timeout_s=30, having=None):
    """A showing window whose name contains `contains`, or that holds a node named `having`."""

    def pick():
        for w in windows(app):
            if role is not None and role_name(w) != role:
                continue
            if contains is not None and contains not in name_of(w):
                continue
            if having is not None and not find_all(w, name=having):
                continue
            return w
        return None

    return wait_for(f"a window {contains or having or role!r}", pick, timeout_s)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def centre(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=20)


def press(node):
    """Presses a button, checks a box or chooses an item by its accessible action, as a screen reader
    would; a node without one is a fault of the client, not a reason to click."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, name in enumerate(names):
        if name in ("Press", "press", "click", "Toggle", "toggle"):
            action.doAction(i)
            return
    raise AssertionError(f"{role_name(node)} {name_of(node)!r} offers no press (its actions: {names})")


def pointer():
    """Where the mouse pointer is: (x, y)."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True, timeout=20, capture_output=True,
                         text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def click(node, dx=0, dy=0):
    """A real mouse click in the node's centre: only where the tree cannot reach (Qt 5's bridge does not
    grab the keyboard focus for a reader, and the keys go where the pointer is)."""
    x, y = centre(node)
    if pointer() == (x + dx, y + dy):
        # "mousemove --sync" waits for a move, which does not come when the pointer is there already
        # (a second click on the same button): xdotool gives up only after many seconds.
        xdotool("click", "1")
        return
    xdotool("mousemove", "--sync", x + dx, y + dy, "click", "1")


def set_text(node, text):
    editable = node.queryEditableText()
    editable.setTextContents(text)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def all_text(root):
    """Every name and text under `root`, one string (for "does it show X" checks)."""
    parts = []
    for node in walk(root):
        name = name_of(node)
        if name:
            parts.append(name)
        body = text_of(node)
        if body and body != name:
            parts.append(body)
    return "\n".join(parts)


def dump(root, limit=4000):
    """The tree under `root` as indented lines (for a failure report)."""
    lines = []

    def visit(node, depth):
        if len(lines) >= limit:
            return
        try:
            x, y, w, h = extents(node)
            box = f" @{x},{y} {w}x{h}"
        except Exception:
            box = ""
        lines.append(f"{'  ' * depth}{role_name(node)} {name_of(node)!r}{box}")
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(count):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None and showing(child):
                visit(child, depth + 1)

    visit(root, 0)
    return "\n".join(lines)
