"""A still test card in a window of its own, as another program on the teacher's screen: saturated
colour blocks and grey steps, so a picture of it with a wrong colour or a wrong place shows.

    testcard.py <picture.png> <x> <y> <width> <height>    draws the card, shows it there, runs until ended

`card(width, height)` makes the picture (the lesson compares grabs with it).
"""

import sys

from PIL import Image, ImageDraw

# Red, green, blue, yellow, cyan, magenta, orange, violet over grey steps.
COLOURS = [(220, 30, 30), (30, 200, 60), (30, 60, 220), (240, 220, 40), (40, 210, 220), (210, 50, 200),
           (250, 140, 20), (120, 60, 180)]
GREYS = [0, 64, 128, 192, 255]


def card(width, height):
    picture = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(picture)
    top = height * 2 // 3
    for i, colour in enumerate(COLOURS):
        draw.rectangle([i * width // len(COLOURS), 0, (i + 1) * width // len(COLOURS), top], fill=colour)
    for i, grey in enumerate(GREYS):
        draw.rectangle([i * width // len(GREYS), top, (i + 1) * width // len(GREYS), height], fill=(grey,) * 3)
    return picture


def show(path, x, y, width, height):
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    card(width, height).save(path)
    # A pop-up window: placed exactly where asked and above the windows there, with no window manager.
    window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.move(x, y)
    window.set_default_size(width, height)
    window.add(Gtk.Image.new_from_file(path))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    show(sys.argv[1], *(int(v) for v in sys.argv[2:6]))
