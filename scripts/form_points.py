"""Morvid's window title and where its controls sit in its window, read
from the window description ui/form1.ui, so that scripts which find and
click the real window follow the description instead of copies of it.

    from form_points import control_centre, form_title
    x, y = control_centre("DoScan")   # the Scan button's centre
    form_title()                      # "Morvid V0.02"

Points are in the window's client area, from its upper-left corner: add the
window's position on the screen before clicking. A name the description
lacks raises KeyError.
"""
import os
import xml.etree.ElementTree as ElementTree

FORM_DESCRIPTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "form1.ui")


def _rect(widget):
    rect = widget.find("./property[@name='geometry']/rect")
    return tuple(int(rect.find(side).text) for side in ("x", "y", "width", "height"))


def control_centre(name, description=FORM_DESCRIPTION):
    """The centre of the control called `name`, in client-area coordinates."""
    form = ElementTree.parse(description).getroot().find("widget")

    def path_to(widget):
        # Child geometry is relative to its parent widget, so the offsets of
        # every container between the form and the control add up.
        if widget.get("name") == name:
            return [widget]
        for child in widget.findall("widget"):
            below = path_to(child)
            if below:
                return [widget, *below]
        return []

    path = path_to(form)
    if not path:
        raise KeyError(f"no control {name!r} in {description}")
    left = sum(_rect(container)[0] for container in path[1:-1])
    top = sum(_rect(container)[1] for container in path[1:-1])
    x, y, width, height = _rect(path[-1])
    return left + x + width // 2, top + y + height // 2


def form_title(description=FORM_DESCRIPTION):
    """The title the window shows."""
    form = ElementTree.parse(description).getroot().find("widget")
    return form.find("./property[@name='windowTitle']/string").text
