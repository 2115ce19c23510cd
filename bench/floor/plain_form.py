#!/usr/bin/python3
"""Turns Morvid's window description into the same window made of plain Qt widgets.

    plain_form.py ui/form1.ui floor_controls.ui

The floor must differ from Morvid only by Morvid's own code, so it is
derived from the description itself: the same places, texts, font, palette,
pictures and window icon. Morvid's component classes become the Qt classes
they are built on; properties that only Morvid's classes know are dropped,
except the few with a plain Qt counterpart (a button's glyph becomes its
icon, an edit's length limit its maxLength). The radio group's items become
radio buttons placed as the radio group places them.
"""

import sys
import xml.etree.ElementTree as ElementTree

PLAIN_CLASS = {
    "platform::TForm": "QWidget",
    "platform::TPanel": "QFrame",
    "platform::TGroupBox": "QGroupBox",
    "platform::TRadioGroup": "QGroupBox",
    "platform::TLabel": "QLabel",
    "platform::TEdit": "QLineEdit",
    "platform::TBitBtn": "QPushButton",
    "platform::TCheckBox": "QCheckBox",
}
FLOOR_TITLE = "Floor controls"
RADIO_MARGIN = 10  # the radio group's column keeps this far from its frame
FONT_HEIGHT = 14   # Helvetica at 9 points on the X server's 96 dpi


def element(tag, text=None, **attributes):
    made = ElementTree.Element(tag, attributes)
    made.text = text
    return made


def property_element(name, value):
    made = element("property", name=name)
    made.append(value)
    return made


def rect(x, y, width, height):
    made = element("rect")
    for tag, value in (("x", x), ("y", y), ("width", width), ("height", height)):
        made.append(element(tag, str(value)))
    return property_element("geometry", made)


def xpm_size(resource, pictures_dir):
    """Width and height from the first string of an XPM picture."""
    name = resource.rsplit("/", 1)[-1]
    with open(f"{pictures_dir}/{name}") as picture:
        for line in picture:
            if line.startswith('"'):
                width, height = line.strip('",\n').split()[:2]
                return int(width), int(height)
    raise ValueError(f"{name} is not an XPM picture")


def radio_buttons(group):
    """The radio group's items as radio buttons in one column, the first checked."""
    geometry = group.find("property[@name='geometry']/rect")
    width, height = (int(geometry.find(tag).text) for tag in ("width", "height"))
    items = [string.text for string in group.findall("property[@name='Items']/stringlist/string")]
    top = FONT_HEIGHT + RADIO_MARGIN
    column = height - top - RADIO_MARGIN
    for index, item in enumerate(items):
        upper = top + index * column // len(items)
        lower = top + (index + 1) * column // len(items)
        button = element("widget", **{"class": "QRadioButton", "name": f"{group.get('name')}Item{index}"})
        button.append(rect(RADIO_MARGIN, upper, width - 2 * RADIO_MARGIN, lower - upper))
        button.append(property_element("text", element("string", item, notr="true")))
        if index == 0:
            button.append(property_element("checked", element("bool", "true")))
        yield button


def plain(widget, pictures_dir):
    """Rewrites `widget` and its children in place; returns False to drop it."""
    kind = widget.get("class")
    if kind not in PLAIN_CLASS:
        return False
    widget.set("class", PLAIN_CLASS[kind])
    for child in list(widget):
        if child.tag == "property":
            name = child.get("name")
            if name == "MaxLength":
                child.set("name", "maxLength")
                del child.attrib["stdset"]
            elif name == "Glyph":
                resource = child.find("pixmap")
                icon = element("iconset", resource=resource.get("resource"))
                icon.append(element("normaloff", resource.text))
                icon[0].tail = resource.text
                widget.remove(child)
                widget.append(property_element("icon", icon))
                size = element("size")
                width, height = xpm_size(resource.text, pictures_dir)
                size.append(element("width", str(width)))
                size.append(element("height", str(height)))
                widget.append(property_element("iconSize", size))
            elif name == "windowTitle":
                child.find("string").text = FLOOR_TITLE
            elif child.get("stdset") == "0":
                widget.remove(child)
        elif child.tag == "widget" and not plain(child, pictures_dir):
            widget.remove(child)
    if kind == "platform::TPanel":
        widget.append(property_element("frameShape", element("enum", "QFrame::Panel")))
        widget.append(property_element("frameShadow", element("enum", "QFrame::Sunken")))
        widget.append(property_element("lineWidth", element("number", "2")))
    return True


def main():
    source, target, pictures_dir = sys.argv[1:4]
    tree = ElementTree.parse(source)
    root = tree.getroot()
    root.find("class").text = "FloorControls"
    for declarations in root.findall("customwidgets"):
        root.remove(declarations)
    form = root.find("widget")
    # Items must be read before the Morvid-only properties are dropped.
    groups = {group.get("name"): list(radio_buttons(group))
              for group in form.iter("widget") if group.get("class") == "platform::TRadioGroup"}
    plain(form, pictures_dir)
    for group in [widget for widget in form.iter("widget") if widget.get("name") in groups]:
        group.extend(groups[group.get("name")])
    tree.write(target, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
