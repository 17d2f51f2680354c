"""Grabs of the X display and the comparisons the lesson's checks make on them."""

import os

from PIL import Image, ImageChops, ImageGrab, ImageStat

import atspi


def grab(box=None):
    """The display (or the box x, y, w, h of it) as an RGB picture."""
    picture = ImageGrab.grab(xdisplay=os.environ["DISPLAY"])
    if box is not None:
        x, y, w, h = box
        picture = picture.crop((x, y, x + w, y + h))
    return picture.convert("RGB")


def grab_node(node):
    return grab(atspi.extents(node))


def mean_abs_diff(a, b, size=(160, 90)):
    """Per channel, the mean absolute difference (0..255) of two pictures scaled down to `size`."""
    a = a.convert("RGB").resize(size, Image.BILINEAR)
    b = b.convert("RGB").resize(size, Image.BILINEAR)
    return ImageStat.Stat(ImageChops.difference(a, b)).mean


def colourfulness(picture):
    """How far the picture is from a flat grey one: the mean per channel of each pixel's distance
    from its own grey (a test pattern's colour bars score high, a cover picture or black low)."""
    small = picture.convert("RGB").resize((64, 36), Image.BILINEAR)
    total = 0
    for r, g, b in small.getdata():
        grey = (r + g + b) / 3
        total += abs(r - grey) + abs(g - grey) + abs(b - grey)
    return total / (3 * 64 * 36)


def changes(before, after, size=(160, 90)):
    """The mean of the per channel mean absolute differences."""
    diff = mean_abs_diff(before, after, size)
    return sum(diff) / len(diff)
