#!/usr/bin/python3
"""Prints what openpyxl reads from the active sheet of a workbook, as JSON:
values (with their type), notes, and for every cell that exists its font (bold, italic,
colour), fill colour and borders. Usage: read_report.py FILE"""
import json
import sys

from openpyxl import load_workbook


def colour(c):
    if c is None:
        return None
    if c.type == "rgb":
        return c.rgb
    if c.type == "indexed":
        return "indexed:%d" % c.indexed
    if c.type == "theme":
        return "theme:%d:%s" % (c.theme, c.tint)
    return None


wb = load_workbook(sys.argv[1])
ws = wb.active
out = {"title": ws.title, "max_row": ws.max_row, "values": {}, "types": {}, "comments": {}, "styles": {}}
for row in ws.iter_rows():
    for cell in row:
        ref = cell.coordinate
        if cell.value is not None:
            out["values"][ref] = cell.value
            out["types"][ref] = type(cell.value).__name__
        if cell.comment is not None:
            out["comments"][ref] = cell.comment.text
        f = cell.font
        b = cell.border
        out["styles"][ref] = {
            "bold": bool(f.b),
            "italic": bool(f.i),
            "color": colour(f.color),
            "fill": colour(cell.fill.fgColor) if cell.fill.fill_type else None,
            "border": "/".join(str(s.style if s is not None else None) for s in (b.left, b.right, b.top, b.bottom)),
        }
json.dump(out, sys.stdout, ensure_ascii=False, default=str)
